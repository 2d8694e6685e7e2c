// The proof that what the timeline (and so the MIDI file) holds is what the
// MML plays: every song's MML text, read back by a reader of its own, plays
// exactly the timeline's notes (start, length, sounding length, pitch,
// velocity) and tempo changes, for the standard text and the --faithful
// one. On the demo, on musical collections from the bench generator with a
// voice table file of octave and volume offsets, on music files of random
// bytes, and on files of brackets and ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "app/conversion_run.hpp"
#include "app/file_names.hpp"
#include "app/memory_environment.hpp"
#include "bench/collection_generator.hpp"
#include "formats/music_file.hpp"
#include "formats/song_records.hpp"
#include "mml/collection.hpp"
#include "mml/part_state.hpp"
#include "mml/timeline_recorder.hpp"
#include "tests/support/bracket_music.hpp"
#include "tests/support/mml_reader.hpp"
#include "tests/support/random_music.hpp"

namespace tonvert {
namespace {

using test_support::MmlReader;
using test_support::ReadNote;
using test_support::ReadSong;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct RoundTrip {
  int songs = 0;
  int cut = 0;
  int notes = 0;
};

std::string describe(const ReadNote& n) {
  return "start " + std::to_string(n.start) + " length " + std::to_string(n.length) + " sounding " +
         std::to_string(n.sounding) + " pitch " + std::to_string(n.pitch) + " velocity " +
         std::to_string(n.velocity);
}

// Converts the collection in memory, then compares each MML file as read
// back with the song's timeline. Returns what it compared.
RoundTrip expect_round_trip_in(WalkMode mode, const Bytes& music, const Bytes& bank, const std::string& vct) {
  SCOPED_TRACE(mode == WalkMode::faithful ? "--faithful" : "standard");
  MemoryEnvironment environment;
  environment.files["tune.msc"] = music;
  environment.files["tune.vce"] = bank;
  environment.files["tune.vct"].assign(vct.begin(), vct.end());
  if (mode == WalkMode::faithful) {
    run_conversion({"--faithful", "tune"}, environment);
  } else {
    run_conversion({"tune"}, environment);
  }

  auto collection = std::make_unique<Collection>();
  collection->voice_bank = VoiceBank(ByteView(bank));
  read_voice_table_file(vct, collection->voices);

  RoundTrip counts;
  const ByteView file(music);
  if (!has_music_magic(file)) return counts;
  for (const SongEntry& entry : SongRecords(file)) {
    if (entry.ends_chain()) break;
    const SongRecord& song = entry.record;
    const int number = entry.number;
    const auto mml = environment.text_of("tune/" + mml_file_name(number, song.title()));
    if (!mml) continue;  // a title that names no file of its own
    SCOPED_TRACE("song " + std::to_string(number));
    const Timeline timeline = song_timeline(song, *collection, mode);
    ReadSong read;
    try {
      read = MmlReader::read(*mml);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the MML does not read: " << error.what();
      continue;
    }
    ++counts.songs;
    counts.cut += timeline.cut;
    EXPECT_FALSE(read.stopped && !timeline.cut) << "the reader stopped where the timeline did not";
    if (read.parts.size() != timeline.parts.size()) {
      ADD_FAILURE() << read.parts.size() << " parts read, " << timeline.parts.size() << " in the timeline";
      continue;
    }
    std::vector<std::pair<std::uint32_t, int>> read_tempos;
    for (std::size_t p = 0; p < read.parts.size(); ++p) {
      const auto& played = timeline.parts[p].notes;
      const auto& heard = read.parts[p].notes;
      for (const auto& tempo : read.parts[p].tempos) read_tempos.push_back(tempo);
      // A cut timeline holds the first notes the text plays.
      const std::size_t compared = timeline.cut ? std::min(played.size(), heard.size()) : heard.size();
      if (!timeline.cut && played.size() != heard.size()) {
        ADD_FAILURE() << "part " << p + 1 << ": " << heard.size() << " notes read, " << played.size()
                      << " in the timeline";
      }
      for (std::size_t i = 0; i < std::min(compared, played.size()); ++i) {
        const ReadNote expected{played[i].start, played[i].length, played[i].sounding, played[i].pitch,
                                played[i].velocity};
        const bool last_before_cut = timeline.cut && i + 1 == compared;
        if (last_before_cut ? heard[i].start != expected.start || heard[i].pitch != expected.pitch
                            : !(heard[i] == expected)) {
          ADD_FAILURE() << "part " << p + 1 << " note " << i << ": read " << describe(heard[i])
                        << ", timeline " << describe(expected);
          break;
        }
      }
      counts.notes += static_cast<int>(compared);
    }
    if (!timeline.cut) {
      std::stable_sort(read_tempos.begin(), read_tempos.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<std::pair<std::uint32_t, int>> tempos;
      for (const TempoChange& change : timeline.tempos) tempos.emplace_back(change.tick, change.tempo);
      EXPECT_EQ(read_tempos, tempos);
    }
  }
  return counts;
}

// The same for the standard text and the --faithful one; returns what the
// standard one compared.
RoundTrip expect_round_trip(const Bytes& music, const Bytes& bank, const std::string& vct) {
  expect_round_trip_in(WalkMode::faithful, music, bank, vct);
  return expect_round_trip_in(WalkMode::standard, music, bank, vct);
}

TEST(TimelineRoundTrip, DemoPlaysItsTimeline) {
  const std::filesystem::path examples = std::filesystem::path(TONVERT_SOURCE_DIR) / "examples";
  const Bytes music = read_file(examples / "demo.msc");
  const Bytes bank = read_file(examples / "demo.vce");
  const RoundTrip counts = expect_round_trip(music, bank, "");
  EXPECT_EQ(counts.songs, 4);
  EXPECT_GT(counts.notes, 1000);
  // And with octave and volume offsets from a voice table file.
  expect_round_trip(music, bank, "1,@1,O-1,V-2\n2,@2,O+1,V+1\n3,@3,O-2\n4,@4,V-3\n");
}

TEST(TimelineRoundTrip, GeneratedMusicalCollectionPlaysItsTimeline) {
  const auto collection = bench::make_collection(300);
  const RoundTrip counts =
      expect_round_trip(collection.music, collection.voice_bank, collection.voice_table);
  EXPECT_EQ(counts.songs, 300);
  EXPECT_EQ(counts.cut, 0);
}

// Random music files, with the bench voice table file's offsets.
TEST(TimelineRoundTrip, RandomMusicFilesPlayTheirTimeline) {
  std::mt19937 random(20261212);
  const auto generated = bench::make_collection(1);
  RoundTrip total;
  for (int file = 0; file < 30; ++file) {
    const Bytes music = test_support::random_music_file(random, 10, file);
    const RoundTrip counts = expect_round_trip(music, generated.voice_bank, generated.voice_table);
    total.songs += counts.songs;
    total.notes += counts.notes;
    if (HasFailure()) break;
  }
  EXPECT_EQ(total.songs, 300);
}

// Files of brackets, breaks and ties, where --faithful writes the most.
TEST(TimelineRoundTrip, BracketFilesPlayTheirTimeline) {
  std::mt19937 random(20261216);
  RoundTrip total;
  for (int file = 0; file < 20; ++file) {
    const Bytes music = test_support::bracket_music_file(random, 10);
    total.songs += expect_round_trip(music, build::VoiceBankBuilder().bytes(), "1,@1,O+1,V-1\n2,@2\n").songs;
    if (HasFailure()) break;
  }
  EXPECT_EQ(total.songs, 200);
}

}  // namespace
}  // namespace tonvert
