// tonvert-dump --differences: where the standard MML plays another note
// than the music file holds, one departure of each kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "app/dump/differences_listing.hpp"
#include "tests/support/run_program.hpp"
#include "tools/msc_builder.hpp"

namespace tonvert {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes departures() {
  using namespace build;
  MusicFileBuilder file;
  SongBuilder& song = file.song("Passes");
  // The second pass starts with the Q the first one ended with.
  song.part().tempo(120).loop_start(0).note("c4", L4).note("c4", L4, Dot::plain, art::staccato).loop_end(0x01);
  // The second pass starts with the volume the first one ended with.
  song.part().loop_start(0).note("c4", L4).bar(Mark::repeat_break).volume(7).note("c4", L4).loop_end(0x01);
  // ... and with its voice.
  song.part().voice(1).loop_start(0).note("c4", L4).voice(2).note("c4", L4).loop_end(0x01);
  // A tie into a body: on the second pass the tied-to note is a rest.
  song.part()
      .note("d4", L4, Dot::plain, art::slur)
      .bar(Mark::repeat_open)
      .note("d4", L4)
      .note("e4", L4)
      .bar(Mark::repeat_close);
  file.song("Plain").part().note("c4", L4);
  return file.bytes();
}

TEST(DifferencesListing, OneLinePerPlaceCountsAndTotals) {
  const Bytes music = departures();
  const auto listing = [&music](std::optional<int> song) {
    return music_differences_listing(ByteView(music), std::nullopt, std::nullopt, song);
  };
  EXPECT_EQ(listing(std::nullopt).value_or(""),
            "1 A 1:3 pass 2: gate Q4 instead of Q8\n"
            "1 B 1:3 pass 2: volume v127 instead of v88\n"
            "1 C 1:3 pass 2: voice 3 instead of 2\n"
            "1 D 1:4 pass 2: tie: D4 is not played\n"
            "# song 1 \"Passes\": 4 places\n"
            "# song 2 \"Plain\": 0 places\n"
            "# total: 4 places in 1 of 2 songs\n");
  EXPECT_EQ(listing(2).value_or(""),
            "# song 2 \"Plain\": 0 places\n# total: 0 places in 0 of 1 song\n");
  EXPECT_FALSE(listing(3));
}

// A note of another pitch, and the ties the other way round, as two
// timelines show them.
TEST(DifferencesListing, PitchesAndTiesOfTwoTimelines) {
  const auto part = [](std::vector<TimelineNote> notes) {
    TimelinePart p{'A', 1, PartType::fm, 0, std::move(notes), {}, 0, {}};
    p.details.assign(p.notes.size(), NoteDetail{1, 8});
    return p;
  };
  Timeline played;
  played.title = "T";
  played.parts.push_back(part({{0, 48, 48, 66, -1, 88, false}, {48, 96, 96, 60, -1, 88, false},
                               {144, 48, 48, 62, -1, 88, false}}));
  Timeline held = played;
  held.parts[0] = part({{0, 48, 48, 65, -1, 88, false}, {48, 48, 48, 60, -1, 88, false},
                        {96, 48, 48, 60, -1, 88, false}, {144, 96, 96, 62, -1, 88, false}});
  std::string out;
  EXPECT_EQ(differences_listing(played, held, 7, out), 4);
  EXPECT_EQ(out,
            "7 A 1:1 pass 1: pitch F#4 instead of F4\n"
            "7 A 1:2 pass 1: tie: C4 lasts 96 ticks instead of 48\n"
            "7 A 1:3 pass 1: tie: C4 is not played\n"
            "7 A 1:4 pass 1: tie: D4 lasts 48 ticks instead of 96\n"
            "# song 7 \"T\": 4 places\n");
}

TEST(DifferencesListing, Program) {
  const auto dir = std::filesystem::temp_directory_path() / ("tonvert-differences-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Bytes music = departures();
  std::ofstream(dir / "tune.msc", std::ios::binary)
      .write(reinterpret_cast<const char*>(music.data()), static_cast<std::streamsize>(music.size()));
  const auto listed = testing_support::run_program(TONVERT_DUMP_BINARY, {"--differences", "tune", "2"}, dir.string());
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out, "# song 2 \"Plain\": 0 places\n# total: 0 places in 0 of 1 song\n");
  const auto absent = testing_support::run_program(TONVERT_DUMP_BINARY, {"--differences", "tune", "3"}, dir.string());
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "tonvert-dump: 'tune.msc' has no song 3\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tonvert
