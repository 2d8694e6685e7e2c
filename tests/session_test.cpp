// The page's open collection (web/bindings/session.*), natively and under
// the sanitizers: which songs a change of the voice table makes stale, the
// run's result after each change against a whole conversion with the same
// voice table file, the song warnings as values, and sizing an input after
// open(), which starts a new collection.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/msc_builder.hpp"
#include "web/bindings/session.hpp"
#include "web/bindings/web_conversion.hpp"

namespace tonvert::web {
namespace {

using namespace build;

// "One" selects voice 1, "Two" voices 2 and 3, "Plain" none (voice 0 is
// its voice all along), "Zero" voice 0; a bank of four voices.
Bytes four_songs() {
  MusicFileBuilder file;
  file.song("One").part().voice(1).note("c4", L4);
  file.song("Two").part().voice(2).note("d4", L4).voice(3).note("e4", L4);
  file.song("Plain").part().note("f4", L4);
  file.song("Zero").part().note("g4", L4).voice(0).note("a4", L4);
  return file.bytes();
}

Bytes four_voices() { return VoiceBankBuilder().voice("A").voice("B").voice("C").voice("D").bytes(); }

void open_session(Session& session, const Bytes& music, const Bytes& bank) {
  session.input(Session::Input::music_file, music.size()) = music;
  session.input(Session::Input::voice_bank, bank.size()) = bank;
  session.open(true, true);
}

std::vector<std::string> stale_titles(const Session& session) {
  std::vector<std::string> titles;
  for (std::size_t i = 0; i < session.song_count(); ++i) {
    if (session.song(i).stale) titles.emplace_back(session.song(i).entry.record.title());
  }
  return titles;
}

// Renders the stale songs, and holds the run's result to a whole conversion.
void expect_the_whole_run(Session& session, const Bytes& music, const Bytes& bank,
                          const std::optional<std::string>& table) {
  session.render_stale();
  const WebRun whole = convert_in_memory(
      "tune", music, bank, table ? std::optional<Bytes>(Bytes(table->begin(), table->end())) : std::nullopt);
  const WebRun run = session.result();
  EXPECT_EQ(run.status, whole.status);
  EXPECT_EQ(run.console, whole.console);
  ASSERT_EQ(run.files.size(), whole.files.size());
  for (std::size_t i = 0; i < run.files.size(); ++i) {
    EXPECT_EQ(run.files[i].name, whole.files[i].name);
    EXPECT_EQ(run.files[i].bytes, whole.files[i].bytes) << run.files[i].name;
  }
  EXPECT_EQ(run.voice_table_file, whole.voice_table_file);
}

// Each edit replaces the whole voice table file, after every song was
// rendered with the one before: the voices whose entries change, and the
// songs that then are stale. A voice's text reaches only the songs that
// select it; voice 0's offsets reach every song, since every part starts
// with voice 0.
TEST(Session, AVoiceTableChangeMakesStaleTheSongsItCanChange) {
  struct Edit {
    const char* what;
    std::optional<std::string> table;
    std::vector<int> changed;
    std::vector<std::string> stale;
  };
  const std::vector<std::string> every_song = {"One", "Two", "Plain", "Zero"};
  const std::string rest = "2,@5\n3,@7\n4,@8,O+1,V-1\n";
  const std::vector<Edit> edits = {
      {"voice 1's text", "2,@5\n", {1}, {"One"}},
      {"voice 2's text beside it", "2,@5\n3,@7\n", {2}, {"Two"}},
      {"the same file again", "2,@5\n3,@7\n", {}, {}},
      {"voice 3's offsets", rest, {3}, {"Two"}},
      {"voice 0's text", "1,@9\n" + rest, {0}, {"Zero"}},
      {"voice 0's octave", "1,@9,O-1\n" + rest, {0}, every_song},
      {"voice 0's volume", "1,@9,O-1,V+2\n" + rest, {0}, every_song},
      {"an empty voice table file", "", {0, 1, 2, 3}, every_song},
      {"no voice table file", std::nullopt, {}, {}},
      {"voice 3's text alone", "4,@4\n", {3}, {"Two"}},
  };
  const Bytes music = four_songs();
  const Bytes bank = four_voices();
  Session session("tune");
  open_session(session, music, bank);
  EXPECT_EQ(session.stale_count(), 4u);
  session.render_stale();
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const long renders = session.renders();
    const TableChange change =
        session.set_voice_table(edit.table ? std::optional<std::string_view>(*edit.table) : std::nullopt);
    EXPECT_EQ(change.voices, edit.changed);
    EXPECT_EQ(stale_titles(session), edit.stale);
    EXPECT_EQ(change.made_stale, static_cast<int>(edit.stale.size()));
    expect_the_whole_run(session, music, bank, edit.table);
    EXPECT_EQ(session.renders() - renders, static_cast<long>(edit.stale.size()));
  }
}

// A session that keeps no MML files holds the one rendered last; any other
// is rendered again on request, stale or not, as the run writes it with the
// table as it stands, and the faithful text as --faithful writes it.
TEST(Session, WithoutKeptFilesEachMmlFileIsRenderedAgainAsTheRunWritesIt) {
  const Bytes music = four_songs();
  const Bytes bank = four_voices();
  Session session("tune");
  session.keep_mml(false);
  open_session(session, music, bank);
  const std::vector<std::optional<std::string>> tables = {std::nullopt, "2,@5\n", "1,@9,O-1\n2,@5\n"};
  for (const bool faithful : {false, true}) {
    session.set_faithful(faithful);
    for (const auto& table : tables) {
      SCOPED_TRACE(std::string(faithful ? "faithful, " : "") + (table ? *table : "no table"));
      session.set_voice_table(table ? std::optional<std::string_view>(*table) : std::nullopt);
      session.render(0);
      const WebRun whole = convert_in_memory(
          "tune", music, bank, table ? std::optional<Bytes>(Bytes(table->begin(), table->end())) : std::nullopt,
          faithful);
      ASSERT_EQ(whole.files.size(), 4u);
      for (const std::size_t i : {3, 0, 1, 1, 2, 0}) {
        const std::string_view mml = session.mml(i);
        EXPECT_EQ(Bytes(mml.begin(), mml.end()), whole.files[i].bytes) << "song " << i + 1;
        EXPECT_FALSE(session.song(i).stale);
        EXPECT_TRUE(session.song(i).mml.empty());
      }
    }
  }
}

// A song's warnings are values in the console's order: the song record's
// own first, then its parts'; their lines are the run's console.
TEST(Session, SongWarningsAsValues) {
  MusicFileBuilder file;
  file.song("Keys").part().key(0x07).note("f-4", L4).loop_start(0x40).end();
  Bytes music = file.bytes();
  music.resize(music.size() - 2);  // the file cuts the song's record: its end event is gone
  Session session("tune");
  open_session(session, music, four_voices());
  ASSERT_EQ(session.song_count(), 1u);
  const std::vector<Warning>& warnings = session.render(0).warnings;
  ASSERT_EQ(warnings.size(), 4u);
  const std::vector<WarningKind> kinds = {WarningKind::song_record_cut, WarningKind::part_record_cut,
                                          WarningKind::fix_natural, WarningKind::skip_loop_start};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(warnings[i].kind, kinds[i]);
    EXPECT_EQ(warnings[i].song, 1);
    EXPECT_EQ(warnings[i].part, i == 0 ? 0 : 1);
  }
  EXPECT_EQ(warnings[2].pitch, 0xA3);  // f flat in octave 4, as the file holds it
  EXPECT_EQ(console_lines(warnings, "Keys"),
            "*** song record cut at the end of the file in song#1\n"
            "*** part record cut at the end of its song in [Keys] part#1\n"
            "*** fix natural in [Keys] part#1\n"
            "*** skip '[' in [Keys] part#1\n");
  expect_the_whole_run(session, music, four_voices(), std::nullopt);
}

// The songs of an open collection read the input buffers in place; sizing
// one again ends that collection, and open() starts the next one.
TEST(Session, SizingAnInputAfterOpenStartsANewCollection) {
  const Bytes bank = four_voices();
  Session session("tune");
  open_session(session, four_songs(), bank);
  session.render_stale();
  ASSERT_EQ(session.song_count(), 4u);

  MusicFileBuilder file;
  file.song("Other").part().voice(2).note("b4", L8).note("c5", L8);
  const Bytes other = file.bytes();
  session.input(Session::Input::music_file, other.size()) = other;
  EXPECT_EQ(session.song_count(), 0u);
  EXPECT_EQ(session.stale_count(), 0u);
  session.open(true, true);
  ASSERT_EQ(session.song_count(), 1u);
  EXPECT_EQ(session.song(0).entry.record.title(), "Other");
  expect_the_whole_run(session, other, bank, std::nullopt);
}

// The content hash is FNV-1a of the music file, whether it is made at
// open() or as the input is filled, in any pieces.
TEST(Session, ContentHashMadeAsTheInputIsFilled) {
  const Bytes music = four_songs();
  Session whole("tune");
  open_session(whole, music, four_voices());
  EXPECT_EQ(whole.content_hash().size(), 16u);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, music.size() / 2, music.size()}) {
    Session pieces("tune");
    Bytes& input = pieces.input(Session::Input::music_file, music.size());
    for (std::size_t at = 0; at < music.size(); at += piece) {
      const std::size_t end = std::min(music.size(), at + piece);
      std::copy(music.begin() + static_cast<std::ptrdiff_t>(at), music.begin() + static_cast<std::ptrdiff_t>(end),
                input.begin() + static_cast<std::ptrdiff_t>(at));
      pieces.filled(end);
      pieces.filled(at);  // an earlier size hashes nothing again
    }
    pieces.input(Session::Input::voice_bank, 0);
    pieces.open(true, true);
    EXPECT_EQ(pieces.content_hash(), whole.content_hash()) << "pieces of " << piece;
  }
  Session empty("tune");
  empty.input(Session::Input::music_file, 0);
  empty.open(true, false);
  EXPECT_EQ(empty.content_hash(), "cbf29ce484222325");  // FNV-1a's offset basis
}

// The page's workers each hold a range of the songs: the first the whole
// file but only its songs, the others the header and the records from their
// first song on. Together they give the run of the whole collection, split
// after any song: files, console (with the line where the chain ends, and
// warnings on both sides) and the voice table file of the voices all select.
TEST(Session, RangesOfTheSongsGiveTheWholeRun) {
  struct Collection {
    const char* what;
    Bytes music;
  };
  const auto songs = [](int extra_declared) {
    MusicFileBuilder file;
    file.song("One").part().voice(1).note("c4", L4);
    file.song("Keys").part().key(0x07).note("f-4", L4).loop_start(0x40).end();
    file.song("Two").part().voice(2).note("d4", L4).voice(3).note("e4", L4);
    file.song("Plain").part().note("f4", L4);
    file.song("Last").part().voice(3).key(0x07).note("f-4", L4);
    file.song_count(static_cast<std::int16_t>(5 + extra_declared));
    return file.bytes();
  };
  Bytes cut = songs(0);
  cut.resize(cut.size() - 2);
  const std::vector<Collection> collections = {
      {"the chain ends early", songs(2)}, {"the last song cut", cut}, {"as declared", songs(0)}};
  const Bytes bank = four_voices();
  for (const Collection& c : collections) {
    const WebRun whole = convert_in_memory("tune", c.music, bank, std::nullopt);
    Session index("tune");
    open_session(index, c.music, bank);
    ASSERT_EQ(index.song_count(), 5u) << c.what;
    for (std::size_t split = 1; split < index.song_count(); ++split) {
      SCOPED_TRACE(std::string(c.what) + ", split before song index " + std::to_string(split));
      Session first("tune");
      first.input(Session::Input::music_file, c.music.size()) = c.music;
      first.input(Session::Input::voice_bank, bank.size()) = bank;
      first.open(true, true, {0, split});
      Bytes slice(c.music.begin(), c.music.begin() + 16);
      slice.insert(slice.end(), c.music.begin() + static_cast<std::ptrdiff_t>(index.song(split).entry.start), c.music.end());
      Session rest("tune");
      rest.input(Session::Input::music_file, slice.size()) = slice;
      rest.input(Session::Input::voice_bank, bank.size()) = bank;
      rest.open(true, true, {split, static_cast<std::size_t>(-1)});
      ASSERT_EQ(first.song_count(), split);
      ASSERT_EQ(rest.song_count(), 5u - split);
      EXPECT_EQ(rest.content_hash(), "");
      first.render_stale();
      rest.render_stale();
      const WebRun run = first.result(true, {rest.console_part(), rest.used_voices()});
      const WebRun later = rest.result();
      EXPECT_EQ(run.status, whole.status);
      EXPECT_EQ(run.console, whole.console);
      EXPECT_EQ(run.voice_table_file, whole.voice_table_file);
      std::vector<MmlFile> files = run.files;
      files.insert(files.end(), later.files.begin(), later.files.end());
      ASSERT_EQ(files.size(), whole.files.size());
      for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, whole.files[i].name);
        EXPECT_EQ(files[i].bytes, whole.files[i].bytes) << files[i].name;
      }
    }
  }
}

}  // namespace
}  // namespace tonvert::web
