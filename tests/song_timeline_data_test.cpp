// A song's timeline and MIDI file as the WebAssembly module hands them out
// (web/bindings/song_timeline_data.*): a song has them exactly when the
// conversion run with --midi writes its MIDI file, and the bytes are that
// file's, also for files cut anywhere, broken record chains and random
// events, with a voice table file whose offsets move the notes. Run under
// the sanitizers too, which the WebAssembly checks are not.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/conversion_run.hpp"
#include "app/memory_environment.hpp"
#include "tests/support/random_music.hpp"
#include "web/bindings/song_timeline_data.hpp"

namespace tonvert::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes read_example(const std::string& name) {
  std::ifstream in(std::string(TONVERT_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The MIDI files `tonvert --midi tune.msc` writes, in song order.
std::vector<std::string> midi_files_of_run(const Bytes& music, const Bytes& bank, const Bytes& table) {
  MemoryEnvironment environment;
  environment.files["tune.msc"] = music;
  environment.files["tune.vce"] = bank;
  environment.files["tune.vct"] = table;
  run_conversion({"--midi", "tune.msc"}, environment);
  std::vector<std::string> files;
  for (const std::string& path : environment.written) {
    if (path.ends_with(".mid")) {
      const Bytes& bytes = environment.files[path];
      files.emplace_back(bytes.begin(), bytes.end());
    }
  }
  return files;
}

// Every song number from 0 to one past the file's count: a MIDI file where
// the run writes one, the same bytes, and a timeline row form just then.
void expect_songs_as_the_run_writes_them(const Bytes& music, const Bytes& bank, const Bytes& table,
                                         const std::string& what) {
  const std::vector<std::string> written = midi_files_of_run(music, bank, table);
  const SongFiles files{music, bank, table};
  const int count = music.size() >= 8 ? music[6] | music[7] << 8 : 0;
  for (int number = 0; number <= count + 1; ++number) {
    const std::optional<std::string> midi = song_midi_file(files, number);
    const bool wanted = number >= 1 && static_cast<std::size_t>(number) <= written.size();
    ASSERT_EQ(midi.has_value(), wanted) << what << ", song " << number;
    EXPECT_EQ(song_timeline_data(files, number).empty(), !wanted) << what << ", song " << number;
    if (wanted) {
      ASSERT_EQ(*midi, written[static_cast<std::size_t>(number) - 1]) << what << ", song " << number;
    }
  }
}

TEST(SongTimelineData, SongsAndMidiFilesAsTheRunWritesThemAtEveryCutOfTheDemo) {
  const Bytes music = read_example("demo.msc");
  const Bytes bank = read_example("demo.vce");
  ASSERT_GT(music.size(), 1000u);
  const std::string text = "6,@1,O-1,V+3\r\n2,@2,O+2\r\n";
  const Bytes table(text.begin(), text.end());
  ASSERT_EQ(midi_files_of_run(music, bank, table).size(), 4u);
  for (std::size_t size = 0; size <= music.size(); ++size) {
    const Bytes cut(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(size));
    expect_songs_as_the_run_writes_them(cut, bank, table, "demo cut at " + std::to_string(size));
  }
  expect_songs_as_the_run_writes_them(music, Bytes{}, Bytes{}, "demo, an empty voice bank and table");
}

TEST(SongTimelineData, BrokenRecordChainsAndRandomEvents) {
  const Bytes bank = read_example("demo.vce");
  Bytes music = read_example("demo.msc");
  Bytes bad_size = music;
  bad_size[16] = 3;  // song 1's record size below its head
  bad_size[17] = 0;
  expect_songs_as_the_run_writes_them(bad_size, bank, {}, "a bad record size");
  Bytes more_songs = music;
  more_songs[6] = 9;  // a count beyond the records
  expect_songs_as_the_run_writes_them(more_songs, bank, {}, "a count beyond the records");
  Bytes not_music = music;
  not_music[0] = 'X';
  expect_songs_as_the_run_writes_them(not_music, bank, {}, "not a music file");

  std::mt19937 random(19);
  for (int file = 0; file < 20; ++file) {
    expect_songs_as_the_run_writes_them(test_support::random_music_file(random, 6, file), bank, {},
                                        "random file " + std::to_string(file));
  }
}

}  // namespace
}  // namespace tonvert::web
