/*
 * Writes one song's MML text by walking its record into an MmlText consumer, or hands the whole
 * song to the faithful writer. The second overload also feeds a TimelineRecorder from the same
 * walk, through a Both consumer. The two standard paths share walk_entry, which adds a cut
 * record's warning before the walk adds any of its own, and which collects the voices the song
 * selects.
 */
#include "mml/song_writer.hpp"

#include "mml/both_consumers.hpp"
#include "mml/faithful_song_writer.hpp"
#include "mml/mml_text.hpp"
#include "mml/part_walk.hpp"
#include "mml/timeline_recorder.hpp"
#include "mml/warning.hpp"

namespace tonvert {
namespace {

template <class Out>
void walk_entry(const SongEntry& song, Collection& collection, SongOutput& out, Out& consumer) {
  if (song.cut()) out.warnings.push_back({.kind = WarningKind::song_record_cut, .song = song.number});
  SongState state;
  walk_song(song.record, collection, state, consumer);
  // out.voices holds this song's voices alone, while the collection's set grows with each song
  // through |=.
  out.voices = state.voices;
  collection.used_voices |= state.voices;
}

}  // namespace

void write_song(const SongEntry& song, Collection& collection, SongOutput& out, WalkMode mode) {
  if (mode == WalkMode::faithful) {
    write_faithful_song(song, collection, out);
    return;
  }
  MmlText text(out, collection.voice_bank, song.number);
  walk_entry(song, collection, out, text);
}

void write_song(const SongEntry& song, Collection& collection, SongOutput& out,
                TimelineRecorder& recorder, WalkMode mode) {
  if (mode == WalkMode::faithful) {
    write_faithful_song(song, collection, out, recorder);
    return;
  }
  MmlText text(out, collection.voice_bank, song.number);
  Both both(text, recorder);
  walk_entry(song, collection, out, both);
}

}  // namespace tonvert
