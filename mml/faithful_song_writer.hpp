// The song walk with WalkMode::faithful, compiled on its own: the standard
// walk's translation units keep their inlining as they are. write_song and
// song_timeline call these for WalkMode::faithful. (The text alone in
// faithful_song_writer.cpp, with the timeline in faithful_timeline.cpp.)
#pragma once

#include "formats/music_file.hpp"
#include "formats/song_records.hpp"
#include "mml/collection.hpp"
#include "mml/song_output.hpp"
#include "mml/timeline.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert {

void write_faithful_song(const SongEntry& song, Collection& collection, SongOutput& out);
void write_faithful_song(const SongEntry& song, Collection& collection, SongOutput& out,
                         TimelineRecorder& recorder);
void record_faithful_song(const SongRecord& song, const Collection& collection, TimelineRecorder& recorder);

}  // namespace tonvert
