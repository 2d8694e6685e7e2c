// Renders one song record as the text of an MML file: the song header, then
// every part record in file order.
#pragma once

#include "formats/music_file.hpp"
#include "mml/collection.hpp"
#include "mml/part_state.hpp"
#include "mml/song_output.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert {

// Appends the whole song to out.mml and its warnings to out.console; the
// voices it selects go to out.voices and to the collection's used voices.
// WalkMode::faithful writes the text that plays what the file holds
// (mml/faithful.hpp); the warnings and voices are the same.
void write_song(const SongRecord& song, Collection& collection, SongOutput& out,
                WalkMode mode = WalkMode::standard);

// The same, and the song's timeline from the same walk, in the recorder.
void write_song(const SongRecord& song, Collection& collection, SongOutput& out,
                TimelineRecorder& recorder, WalkMode mode = WalkMode::standard);

}  // namespace tonvert
