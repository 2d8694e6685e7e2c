// The faithful walk with the timeline, apart from the one that writes the
// text alone: each translation unit keeps its own inlining.
#include "mml/both_consumers.hpp"
#include "mml/faithful_song_writer.hpp"
#include "mml/mml_text.hpp"
#include "mml/part_walk.hpp"
#include "mml/warning.hpp"

namespace tonvert {

void write_faithful_song(const SongEntry& song, Collection& collection, SongOutput& out,
                         TimelineRecorder& recorder) {
  if (song.cut()) out.warnings.push_back({.kind = WarningKind::song_record_cut, .song = song.number});
  SongState state;
  MmlText text(out, collection.voice_bank, song.number);
  Both both(text, recorder);
  walk_song<WalkMode::faithful>(song.record, collection, state, both);
  out.voices = state.voices;
  collection.used_voices |= state.voices;
}

void record_faithful_song(const SongRecord& song, const Collection& collection, TimelineRecorder& recorder) {
  SongState state;
  walk_song<WalkMode::faithful>(song, collection, state, recorder);
}

}  // namespace tonvert
