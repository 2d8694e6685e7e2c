/*
 * Writes one song's MML text with the faithful walk alone, without a timeline, then stores the
 * voices it used in the song output and the collection.
 */
#include "mml/faithful_song_writer.hpp"

#include "mml/mml_text.hpp"
#include "mml/part_walk.hpp"
#include "mml/warning.hpp"

namespace tonvert {

void write_faithful_song(const SongEntry& song, Collection& collection, SongOutput& out) {
  if (song.cut()) out.warnings.push_back({.kind = WarningKind::song_record_cut, .song = song.number});
  SongState state;
  MmlText text(out, collection.voice_bank, song.number);
  walk_song<WalkMode::faithful>(song.record, collection, state, text);
  out.voices = state.voices;
  // Merged with |=, so the voices that earlier songs used stay marked.
  collection.used_voices |= state.voices;
}

}  // namespace tonvert
