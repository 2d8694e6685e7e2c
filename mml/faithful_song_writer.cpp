#include "mml/faithful_song_writer.hpp"

#include "mml/mml_text.hpp"
#include "mml/part_walk.hpp"

namespace tonvert {

void write_faithful_song(const SongRecord& song, Collection& collection, SongOutput& out) {
  SongState state;
  MmlText text(out, collection.voice_bank);
  walk_song<WalkMode::faithful>(song, collection, state, text);
  out.voices = state.voices;
  collection.used_voices |= state.voices;
}

}  // namespace tonvert
