// Renders one song record as the text of an MML file: the song header, then
// every part record in file order. This is the per-song phase of a run
// (app/run_phases.hpp).
#pragma once

#include "formats/song_records.hpp"
#include "mml/collection.hpp"
#include "mml/part_state.hpp"
#include "mml/song_output.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert {

// Appends the whole song to out.mml and its warnings to out.warnings, a cut
// record's warning first; the voices it selects go to out.voices and to the
// collection's used voices. The entry is one that does not end the chain.
// WalkMode::faithful writes the text that plays what the file holds
// (mml/faithful.hpp); the warnings and voices are the same.
void write_song(const SongEntry& song, Collection& collection, SongOutput& out,
                WalkMode mode = WalkMode::standard);

// The same, and the song's timeline from the same walk, in the recorder.
void write_song(const SongEntry& song, Collection& collection, SongOutput& out,
                TimelineRecorder& recorder, WalkMode mode = WalkMode::standard);

}  // namespace tonvert
