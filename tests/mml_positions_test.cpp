// Where a song's notes, rests, bars and warnings stand in its MML file, and
// which of them plays at each tick (web/bindings/mml_positions.hpp and the
// timeline's pieces), as the page gets them from its open collection: the
// texts they point at in the file the session renders, with repeats played
// twice, a tie, a line of eight bars, a warning and a voice table whose
// octave offset lengthens the text.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/random_music.hpp"
#include "tools/msc_builder.hpp"
#include "web/bindings/session.hpp"
#include "web/bindings/song_timeline_data.hpp"

namespace tonvert::web {
namespace {

using namespace build;

// Part A: a repeated bar, a tie across a bar, a note that the key signature
// makes a natural; part B: nine whole notes, so a second line.
Bytes song_file() {
  MusicFileBuilder file;
  SongBuilder& song = file.song("Where");
  song.part()
      .voice(1)
      .bar(Mark::repeat_open)
      .note("c4", L4).note("d4", L4).note("e4", L4).note("f4", L4)
      .bar(Mark::repeat_close)
      .note("g4", L2).note("g4", L2, Dot::plain, art::slur).note("g4", L4)
      .key(0x07).note("f-4", L4).rest(L2)
      .end();
  PartBuilder& b = song.part();
  for (int i = 0; i < 9; ++i) b.note("c3", L1);
  b.end();
  return file.bytes();
}

struct Opened {
  Session session{"tune"};
  std::string mml;
  SongPositions positions;
  const Timeline* timeline = nullptr;

  Opened(const Bytes& music, std::optional<std::string_view> table, std::size_t index = 0) {
    const Bytes bank = VoiceBankBuilder().voice("Piano").voice("Flute").bytes();
    session.input(Session::Input::music_file, music.size()) = music;
    session.input(Session::Input::voice_bank, bank.size()) = bank;
    session.open(true, true);
    session.set_voice_table(table);
    if (session.song_count() <= index) return;
    mml = session.render(index).mml;
    timeline = &session.timeline(index, positions);
  }

  std::string text(TextSpan span) const { return mml.substr(span.start, span.end - span.start); }

  std::vector<std::string> written(std::size_t part) const {
    std::vector<std::string> texts;
    for (const WrittenPiece& piece : positions.parts[part].written) texts.push_back(text(piece.text));
    return texts;
  }
  std::vector<std::string> bars(std::size_t part) const {
    std::vector<std::string> texts;
    for (const TextSpan& bar : positions.parts[part].bars) texts.push_back(text(bar));
    return texts;
  }
  // Each piece as "tick:text".
  std::vector<std::string> played(std::size_t part) const {
    std::vector<std::string> out;
    for (const PlayedPiece& piece : timeline->parts[part].pieces) {
      out.push_back(std::to_string(piece.tick) + ":" + text(positions.parts[part].written[piece.written].text));
    }
    return out;
  }
};

using Texts = std::vector<std::string>;

TEST(MmlPositions, NotesBarsAndTicksPointAtTheirText) {
  const Opened song(song_file(), std::nullopt);
  ASSERT_EQ(song.positions.parts.size(), 2u);
  // The file as the run writes it; every position below is in it.
  EXPECT_EQ(song.mml,
            "#title \"Where\"\r\n#timebase 48\r\n"
            "\r\n;===== FM part1 (chord:1) =====\r\nA C1 v88 l16 Q8 \r\n"
            "A @0/* Flute */ [t120o4c4d4e4f4]\r\n"
            "A o4g2g2& | r4KJg f*4r2 | \r\n"
            "\r\n;===== FM part2 (chord:1) =====\r\nB C2 v88 l16 Q8 \r\n"
            "B o3c1 | c1 | c1 | c1 | c1 | c1 | c1 | c1\r\n"
            "B c1 | \r\n");
  EXPECT_EQ(song.written(0), (Texts{"t120o4c4", "d4", "e4", "f4", "o4g2", "g2&", "r4", "f*4", "r2"}));
  // A bar mark in place of a separator leaves two bars one stretch of text;
  // the separator after the last bar opens none.
  EXPECT_EQ(song.bars(0), (Texts{"@0/* Flute */ [t120o4c4d4e4f4]", "o4g2g2&", "r4KJg f*4r2"}));
  EXPECT_EQ(song.bars(1), (Texts{"o3c1", "c1", "c1", "c1", "c1", "c1", "c1", "c1", "c1"}));
  // The repeated bar plays twice; the tie's rest is a piece of its own.
  EXPECT_EQ(song.played(0), (Texts{"0:t120o4c4", "48:d4", "96:e4", "144:f4", "192:t120o4c4", "240:d4", "288:e4",
                                   "336:f4", "384:o4g2", "480:g2&", "576:r4", "624:f*4", "672:r2"}));
  EXPECT_EQ(song.played(1).back(), "1536:c1");
  EXPECT_EQ(song.positions.parts[0].written[7].bar, 2u);
  EXPECT_EQ(song.positions.parts[1].written[8].bar, 8u);
  // The fix natural warning stands before the note it is about.
  ASSERT_EQ(song.positions.warnings.size(), 1u);
  const WarningPosition& warning = song.positions.warnings[0];
  EXPECT_EQ(warning.part, 1);
  EXPECT_EQ(warning.written, 7);
  EXPECT_EQ(song.session.song(0).warnings.size(), 1u);
}

TEST(MmlPositions, FollowTheTextThatVoiceOffsetsChange) {
  const Opened plain(song_file(), std::nullopt);
  const Opened shifted(song_file(), "2,@22,O+1\r\n");
  EXPECT_EQ(shifted.written(0), (Texts{"t120o5c4", "d4", "e4", "f4", "o5g2", "g2&", "r4", "f*4", "r2"}));
  EXPECT_EQ(shifted.bars(0)[0], "@22/* Flute */ [t120o5c4d4e4f4]");
  // The same notes play at the same ticks; their text moved.
  ASSERT_EQ(shifted.timeline->parts[0].pieces.size(), plain.timeline->parts[0].pieces.size());
  for (std::size_t i = 0; i < plain.timeline->parts[0].pieces.size(); ++i) {
    const PlayedPiece& a = plain.timeline->parts[0].pieces[i];
    const PlayedPiece& b = shifted.timeline->parts[0].pieces[i];
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_EQ(a.written, b.written);
  }
  EXPECT_GT(shifted.positions.parts[1].written[0].text.start, plain.positions.parts[1].written[0].text.start);
  // The rows carry them after the parts, flagged.
  const std::vector<std::int32_t> rows = timeline_data(*shifted.timeline, &shifted.positions);
  EXPECT_EQ(rows[1] & timeline_data_positions, timeline_data_positions);
  const std::vector<std::int32_t> without = timeline_data(*shifted.timeline);
  EXPECT_EQ(without[1] & timeline_data_positions, 0);
  EXPECT_LT(without.size(), rows.size());
}

// A file that ends inside the song: its warning comes first, at the end of
// the text, as the song's warnings have it; a part it does not reach has
// no positions of its own.
TEST(MmlPositions, ACutSongsWarningsInTheSongsOrder) {
  Bytes music = song_file();
  music.resize(music.size() - 6);
  const Opened song(music, std::nullopt);
  const std::vector<Warning>& warnings = song.session.song(0).warnings;
  ASSERT_EQ(song.positions.warnings.size(), warnings.size());
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].kind, WarningKind::song_record_cut);
  EXPECT_EQ(song.positions.warnings[0].part, 0);
  EXPECT_EQ(song.positions.warnings[0].at, song.mml.size());
  for (std::size_t i = 1; i < warnings.size(); ++i) EXPECT_EQ(song.positions.warnings[i].part, warnings[i].part);
}

// Random events, repeats and loops among them: every span lies in the file,
// in text order, each note in its bar; every piece names a written note or
// rest, in order of time; a warning for each of the song's.
TEST(MmlPositions, RandomFilesKeepEverySpanInTheFile) {
  std::mt19937 random(25);
  for (int file = 0; file < 12; ++file) {
    const Bytes music = test_support::random_music_file(random, 3, file);
    for (std::size_t index = 0; index < 3; ++index) {
      const Opened song(music, "2,@2,O-3\r\n", index);
      const std::string what = "file " + std::to_string(file) + " song " + std::to_string(index + 1);
      ASSERT_NE(song.timeline, nullptr) << what;
      ASSERT_EQ(song.positions.parts.size(), song.timeline->parts.size()) << what;
      EXPECT_EQ(song.positions.warnings.size(), song.session.song(index).warnings.size()) << what;
      for (std::size_t p = 0; p < song.positions.parts.size(); ++p) {
        const PartPositions& part = song.positions.parts[p];
        std::uint32_t last = 0;
        for (const TextSpan& bar : part.bars) {
          ASSERT_TRUE(last <= bar.start && bar.start <= bar.end && bar.end <= song.mml.size()) << what;
          EXPECT_EQ(song.text(bar).find(" | "), std::string::npos) << what;
          EXPECT_EQ(song.text(bar).find('\n'), std::string::npos) << what;
          last = bar.end;
        }
        last = 0;
        for (const WrittenPiece& piece : part.written) {
          ASSERT_LT(piece.bar, part.bars.size()) << what;
          const TextSpan& bar = part.bars[piece.bar];
          ASSERT_TRUE(last <= piece.text.start && piece.text.start < piece.text.end) << what;
          EXPECT_TRUE(bar.start <= piece.text.start && piece.text.end <= bar.end) << what;
          last = piece.text.end;
        }
        std::uint32_t tick = 0;
        for (const PlayedPiece& piece : song.timeline->parts[p].pieces) {
          ASSERT_LT(piece.written, part.written.size()) << what;
          EXPECT_EQ(piece.tick, tick) << what;
          tick = piece.tick + piece.length;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tonvert::web
