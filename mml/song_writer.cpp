#include "mml/song_writer.hpp"

#include "mml/both_commands.hpp"
#include "mml/faithful_song_writer.hpp"
#include "mml/mml_text.hpp"
#include "mml/part_walk.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert {

void write_song(const SongRecord& song, Collection& collection, SongOutput& out, WalkMode mode) {
  if (mode == WalkMode::faithful) {
    write_faithful_song(song, collection, out);
    return;
  }
  SongState state;
  MmlText text(out, collection.voice_bank);
  walk_song(song, collection, state, text);
  out.voices = state.voices;
  collection.used_voices |= state.voices;
}

void write_song(const SongRecord& song, Collection& collection, SongOutput& out,
                TimelineRecorder& recorder, WalkMode mode) {
  if (mode == WalkMode::faithful) {
    write_faithful_song(song, collection, out, recorder);
    return;
  }
  SongState state;
  MmlText text(out, collection.voice_bank);
  BothCommands both(text, recorder);
  walk_song(song, collection, state, both);
  out.voices = state.voices;
  collection.used_voices |= state.voices;
}

}  // namespace tonvert
