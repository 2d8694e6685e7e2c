// A song's timeline and MIDI file from the page's open collection
// (web/bindings/session.*): the collection has a song exactly where the
// conversion run with --midi writes a MIDI file, and the song's MIDI file is
// that file's bytes, also for files cut anywhere, broken record chains and
// random events, with a voice table whose offsets move the notes and that
// changes while the collection stays open. Run under the sanitizers too,
// which the WebAssembly checks are not.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/conversion_run.hpp"
#include "app/memory_environment.hpp"
#include "tests/support/random_music.hpp"
#include "web/bindings/session.hpp"
#include "web/bindings/song_timeline_data.hpp"

namespace tonvert::web {
namespace {

Bytes read_example(const std::string& name) {
  std::ifstream in(std::string(TONVERT_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The MIDI files `tonvert --midi tune.msc` writes, in song order; the voice
// table file is there when given.
std::vector<std::string> midi_files_of_run(const Bytes& music, const Bytes& bank,
                                           const std::optional<Bytes>& table) {
  MemoryEnvironment environment;
  environment.files["tune.msc"] = music;
  environment.files["tune.vce"] = bank;
  if (table) environment.files["tune.vct"] = *table;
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

void open_session(Session& session, const Bytes& music, const Bytes& bank) {
  session.input(Session::Input::music_file, music.size()) = music;
  session.input(Session::Input::voice_bank, bank.size()) = bank;
  session.open(true, true);
}

std::optional<std::string_view> text_of(const std::optional<Bytes>& table) {
  if (!table) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(table->data()), table->size());
}

// The session's songs against the run's MIDI files: as many, the same bytes,
// and a timeline row form for each.
void expect_songs_as_the_run_writes_them(Session& session, const Bytes& music, const Bytes& bank,
                                         const std::optional<Bytes>& table, const std::string& what) {
  const std::vector<std::string> written = midi_files_of_run(music, bank, table);
  ASSERT_EQ(session.song_count(), written.size()) << what;
  for (std::size_t i = 0; i < written.size(); ++i) {
    ASSERT_EQ(session.midi_file(i), written[i]) << what << ", song " << i + 1;
    const std::vector<std::int32_t> rows = timeline_data(session.timeline(i));
    ASSERT_GE(rows.size(), timeline_data_header) << what << ", song " << i + 1;
    EXPECT_EQ(rows[0], timeline_data_format);
  }
}

void expect_opened_as_the_run_writes_them(const Bytes& music, const Bytes& bank, const std::optional<Bytes>& table,
                                          const std::string& what) {
  Session session("tune");
  open_session(session, music, bank);
  session.set_voice_table(text_of(table));
  expect_songs_as_the_run_writes_them(session, music, bank, table, what);
}

TEST(SessionTimeline, SongsAndMidiFilesAsTheRunWritesThemAtEveryCutOfTheDemo) {
  const Bytes music = read_example("demo.msc");
  const Bytes bank = read_example("demo.vce");
  ASSERT_GT(music.size(), 1000u);
  const Bytes table = bytes_of("6,@1,O-1,V+3\r\n2,@2,O+2\r\n");
  ASSERT_EQ(midi_files_of_run(music, bank, table).size(), 4u);
  for (std::size_t size = 0; size <= music.size(); ++size) {
    const Bytes cut(music.begin(), music.begin() + static_cast<std::ptrdiff_t>(size));
    expect_opened_as_the_run_writes_them(cut, bank, table, "demo cut at " + std::to_string(size));
  }
  expect_opened_as_the_run_writes_them(music, Bytes{}, std::nullopt, "demo, an empty voice bank and no table");
}

// The voice table changes under the open collection, as the page's editor
// changes it: each song's MIDI file follows, also for songs not rendered
// since, and with no voice table file at all.
TEST(SessionTimeline, MidiFilesFollowTheVoiceTableAsItChanges) {
  const Bytes music = read_example("demo.msc");
  const Bytes bank = read_example("demo.vce");
  Session session("tune");
  open_session(session, music, bank);
  session.set_voice_table(std::nullopt);
  session.render(0);
  const std::optional<Bytes> tables[] = {
      bytes_of("6,@6,O-1\r\n"),
      bytes_of("1,@1,O+2,V-20\r\n6,@6,O-1\r\n"),  // voice 1's offsets reach every part's start
      bytes_of("3,@3,V+++\r\n"),
      std::nullopt,
  };
  for (const auto& table : tables) {
    session.set_voice_table(text_of(table));
    const std::string what = table ? std::string(text_of(table)->substr(0, 14)) : "no table";
    expect_songs_as_the_run_writes_them(session, music, bank, table, what);
  }
}

TEST(SessionTimeline, BrokenRecordChainsAndRandomEvents) {
  const Bytes bank = read_example("demo.vce");
  Bytes music = read_example("demo.msc");
  Bytes bad_size = music;
  bad_size[16] = 3;  // song 1's record size below its head
  bad_size[17] = 0;
  expect_opened_as_the_run_writes_them(bad_size, bank, std::nullopt, "a bad record size");
  Bytes more_songs = music;
  more_songs[6] = 9;  // a count beyond the records
  expect_opened_as_the_run_writes_them(more_songs, bank, std::nullopt, "a count beyond the records");
  Bytes not_music = music;
  not_music[0] = 'X';
  expect_opened_as_the_run_writes_them(not_music, bank, std::nullopt, "not a music file");

  std::mt19937 random(19);
  for (int file = 0; file < 20; ++file) {
    expect_opened_as_the_run_writes_them(test_support::random_music_file(random, 6, file), bank, std::nullopt,
                                         "random file " + std::to_string(file));
  }
}

}  // namespace
}  // namespace tonvert::web
