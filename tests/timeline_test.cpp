// The timeline of a song: what its MML text plays, note by note, with
// repeats, blocks and loops unrolled; and the MIDI file made from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/conversion_run.hpp"
#include "app/dump/timeline_listing.hpp"
#include "app/memory_environment.hpp"
#include "formats/byte_sink.hpp"
#include "formats/music_file.hpp"
#include "formats/song_records.hpp"
#include "mml/collection.hpp"
#include "mml/midi_file.hpp"
#include "mml/song_writer.hpp"
#include "mml/timeline_recorder.hpp"
#include "tests/support/convert.hpp"
#include "tests/support/run_program.hpp"
#include "tools/msc_builder.hpp"

namespace tonvert {
namespace {

using namespace build;
using test_support::Events;

// The timeline of song 1, with a voice table file's offsets.
Timeline timeline_of(const MusicFileBuilder& file, const std::string& vct = "") {
  const Bytes music = file.bytes();
  const ByteView view(music);
  auto collection = std::make_unique<Collection>();
  read_voice_table_file(vct, collection->voices);
  return song_timeline(SongRecords(view).begin()->record, *collection);
}

// "start+length/sounding pitch vVelocity", notes joined by ", "; chords and
// voices marked.
std::string notes_of(const TimelinePart& part) {
  std::string text;
  for (const TimelineNote& n : part.notes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(n.start) + "+" + std::to_string(n.length) + "/" + std::to_string(n.sounding) +
            " " + pitch_name(n.pitch) + " v" + std::to_string(n.velocity);
    if (n.voice >= 0) text += " @" + std::to_string(n.voice + 1);
    if (n.chord) text += " chord";
  }
  return text;
}

struct NotesCase {
  const char* name;
  Events events;
  const char* notes;
  std::uint8_t flags = PartFlags::fm;
  const char* vct = "";
};

TEST(Timeline, NotesAsTheMmlPlaysThem) {
  const std::vector<NotesCase> cases = {
      {"a chord starts its three notes together with one length",
       [](PartBuilder& p) { p.tempo(120).chord("e4", "g4", "b4", L4, Dot::dotted).note("c5", L8); },
       "0+72/72 E4 v88 chord, 0+72/72 G4 v88 chord, 0+72/72 B4 v88 chord, 72+24/24 C5 v88",
       PartFlags::chord},
      {"a tie across a bar is one note",
       [](PartBuilder& p) {
         p.tempo(120).note("c4", L2).note("c4", L2, Dot::plain, art::slur).note("c4", L2).note("d4", L2);
       },
       "0+96/96 C4 v88, 96+192/192 C4 v88, 288+96/96 D4 v88"},
      {"the gate cuts only the last piece of a tied note",
       [](PartBuilder& p) {
         p.tempo(120).gate(3).note("c4", L4, Dot::plain, art::slur).note("c4", L4).note("e4", L4, Dot::plain,
                                                                                         art::staccato);
       },
       "0+96/72 C4 v88, 96+48/24 E4 v88"},
      {"a repeat with a break leaves its last pass there",
       [](PartBuilder& p) {
         p.tempo(120).bar(Mark::repeat_open).note("c4", L4).bar(Mark::repeat_break).note("d4", L4).bar(0x12);
       },
       "0+48/48 C4 v88, 48+48/48 D4 v88, 96+48/48 C4 v88, 144+48/48 D4 v88, 192+48/48 C4 v88"},
      {"nested repeats",
       [](PartBuilder& p) {
         p.tempo(120).bar(Mark::repeat_open).note("c4", L8).bar(Mark::repeat_open).note("d4", L8);
         p.bar(Mark::repeat_close).bar(Mark::repeat_close);
       },
       "0+24/24 C4 v88, 24+24/24 D4 v88, 48+24/24 D4 v88, 72+24/24 C4 v88, 96+24/24 D4 v88, "
       "120+24/24 D4 v88"},
      {"a block plays twice",
       [](PartBuilder& p) { p.tempo(120).bar(Mark::block_open).note("g4", L2).bar(Mark::block_close); },
       "0+96/96 G4 v88, 96+96/96 G4 v88"},
      {"a guarded loop plays its count, a plain one too",
       [](PartBuilder& p) {
         p.tempo(120).loop_start(0x40).note("c4", L4).loop_end(0x41);
         p.loop_start(0).note("d4", L4).loop_end(0x02);
       },
       "0+48/48 C4 v88, 48+48/48 C4 v88, 96+48/48 D4 v88, 144+48/48 D4 v88, 192+48/48 D4 v88"},
      {"a skipped loop start leaves its loop end with no bracket to close",
       [](PartBuilder& p) { p.tempo(120).loop_start(0x40).note("c4", L4).bar(0x19).loop_end(0x41); },
       "0+48/48 C4 v88"},
      {"the key command alters the letters that carry no mark",
       [](PartBuilder& p) { p.tempo(120).key(0x07).note("f4", L4).note("f*4", L4).key(0x05).note("b4", L4); },
       "0+48/48 F#4 v88, 48+48/48 F4 v88, 96+48/48 A#4 v88"},
      {"octave and volume offsets reach the notes as the text writes them",
       [](PartBuilder& p) { p.tempo(120).note("c4", L4).voice(1).note("c4", L4).volume(6).note("c4", L4); },
       "0+48/48 C4 v88, 48+48/48 C3 v76 @2, 96+48/48 C3 v100 @2", PartFlags::fm, "2,@5,O-1,V-1\n"},
      {"a voice text is not read: its notes keep the velocity in force",
       [](PartBuilder& p) { p.tempo(120).voice(1).note("c4", L4); }, "0+48/48 C4 v88 @2", PartFlags::fm,
       "2,@9 v127 o2\n"},
      {"a rest tied to a rest is a rest",
       [](PartBuilder& p) {
         p.tempo(120).rest(L4, Dot::plain, art::slur).rest(L4).note("c4", L4);
       },
       "96+48/48 C4 v88"},
  };
  for (const NotesCase& c : cases) {
    SCOPED_TRACE(c.name);
    MusicFileBuilder file;
    c.events(file.song("T").part(c.flags));
    const Timeline timeline = timeline_of(file, c.vct);
    ASSERT_EQ(timeline.parts.size(), 1u);
    EXPECT_EQ(notes_of(timeline.parts[0]), c.notes);
    EXPECT_FALSE(timeline.cut);
  }
}

TEST(Timeline, TempoIsSongWideFromItsTick) {
  MusicFileBuilder file;
  SongBuilder& song = file.song("T");
  song.part().note("c4", L1).note("c4", L1);
  song.part().rest(L2).tempo(0).tempo(140).rest(L2).tempo(90);
  const Timeline timeline = timeline_of(file);
  // The first note writes "t120" (a "t0" changes nothing); part B's tempos
  // hold from their ticks on, for the whole song.
  ASSERT_EQ(timeline.tempos.size(), 3u);
  EXPECT_EQ(timeline.tempos[0].tick, 0u);
  EXPECT_EQ(timeline.tempos[0].tempo, 120);
  EXPECT_EQ(timeline.tempos[1].tick, 96u);
  EXPECT_EQ(timeline.tempos[1].tempo, 140);
  EXPECT_EQ(timeline.tempos[2].tick, 192u);
  EXPECT_EQ(timeline.tempos[2].tempo, 90);
  EXPECT_EQ(timeline.end(), 384u);
}

TEST(Timeline, MarksWhatTheMmlOnlyComments) {
  MusicFileBuilder file;
  file.song("T").part().tempo(120).time(0x13).key(0x84).voice(4).lfo(1).portamento().octave_shift(1)
      .note_shift().note("c4", L4).note("d4", L4).lfo(0).end();
  const Timeline timeline = timeline_of(file);
  std::string marks;
  for (const TimelineMark& mark : timeline.parts[0].marks) {
    marks += std::to_string(mark.tick) + ":" + std::to_string(static_cast<int>(mark.kind)) + "=" +
             std::to_string(mark.value) + "/" + std::to_string(mark.value2) + " ";
  }
  EXPECT_EQ(marks, "0:1=3/4 0:0=4/1 0:2=4/0 0:3=0/0 0:5=0/0 0:6=1/0 0:7=0/0 48:8=0/0 96:4=0/0 ");
  // The octave shift moves the written octave: "/* +8va */" then "o5c4".
  EXPECT_EQ(notes_of(timeline.parts[0]), "0+48/48 C5 v88 @5, 48+48/48 D5 v88 @5");
}

TEST(Timeline, NotesOutsideTheMidiRangeAreMarked) {
  MusicFileBuilder file;
  file.song("T").part().tempo(120).voice(0).note("c0", L4).note("c7", L4);
  const Timeline timeline = timeline_of(file, "1,@1,O-2\n");
  ASSERT_EQ(timeline.parts[0].notes.size(), 2u);
  EXPECT_EQ(timeline.parts[0].notes[0].pitch, -12);
  ASSERT_GE(timeline.parts[0].marks.size(), 2u);
  EXPECT_EQ(timeline.parts[0].marks[1].kind, MarkKind::out_of_range);
  EXPECT_EQ(timeline.parts[0].marks[1].value, -12);
}

// Loops nested 64 deep by 64 passes each would play 64^5 notes: the song
// stops at a million, with a cut mark, and the later parts are cut at once.
TEST(Timeline, NestedLoopsOfAHostileFileAreCut) {
  MusicFileBuilder file;
  SongBuilder& song = file.song("T");
  PartBuilder& part = song.part();
  part.tempo(120);
  for (int level = 0; level < 5; ++level) part.loop_start(0);
  part.note("c4", L64);
  for (int level = 0; level < 5; ++level) part.loop_end(0x3F);
  song.part().note("d4", L4);
  const Timeline timeline = timeline_of(file);
  EXPECT_TRUE(timeline.cut);
  EXPECT_EQ(timeline.parts[0].notes.size(), timeline_note_limit);
  EXPECT_EQ(timeline.parts[0].marks.back().kind, MarkKind::cut);
  EXPECT_TRUE(timeline.parts[1].notes.empty());

  // Brackets around nothing run out of steps, not of time.
  MusicFileBuilder empty_loops;
  PartBuilder& loops = empty_loops.song("T").part();
  for (int level = 0; level < 8; ++level) loops.loop_start(0);
  for (int level = 0; level < 8; ++level) loops.loop_end(0x3F);
  EXPECT_TRUE(timeline_of(empty_loops).cut);
}

TEST(Timeline, OneWalkGivesTheSameTimelineAsItsOwnWalk) {
  MusicFileBuilder file;
  file.song("T").part().tempo(120).bar(Mark::repeat_open).note("c4", L4).note("e4", L8, Dot::plain, art::slur)
      .note("e4", L8).bar(Mark::repeat_close);
  const Bytes music = file.bytes();
  auto collection = std::make_unique<Collection>();
  const SongEntry entry = *SongRecords(ByteView(music)).begin();
  const SongRecord& song = entry.record;
  StringSink sink;
  SongOutput out(sink);
  TimelineRecorder recorder;
  write_song(entry, *collection, out, recorder);
  const Timeline& together = recorder.timeline();
  out.mml.flush();
  const Timeline alone = song_timeline(song, *collection);
  EXPECT_EQ(notes_of(together.parts[0]), notes_of(alone.parts[0]));
  EXPECT_EQ(together.end(), alone.end());
  StringSink plain_sink;
  SongOutput plain_out(plain_sink);
  write_song(entry, *collection, plain_out);
  plain_out.mml.flush();
  EXPECT_EQ(sink.text, plain_sink.text);
}

// A small song's MIDI file, byte for byte: "t100 o4c4Q4e4".
TEST(MidiFile, SmallSongByteForByte) {
  MusicFileBuilder file;
  file.song("T").part().tempo(100).note("c4", L4).note("e4", L4, Dot::plain, art::staccato).end();
  StringSink sink;
  ASSERT_TRUE(write_midi_file(timeline_of(file), sink));
  const std::string expected = std::string(
      "MThd\x00\x00\x00\x06"           // header chunk, 6 bytes
      "\x00\x01\x00\x02\x00\x30"       // format 1, 2 tracks, 48 ticks to a quarter
      "MTrk\x00\x00\x00\x10"           // track 1, 16 bytes
      "\x00\xFF\x03\x01T"              // name: the title
      "\x00\xFF\x51\x03\x09\x27\xC0"   // tempo 100: 600000 microseconds per quarter
      "\x60\xFF\x2F\x00"               // end of track at tick 96, where the song ends
      "MTrk\x00\x00\x00\x22"           // track 2, 34 bytes
      "\x00\xFF\x03\x0A" "A FM part1"  // name: letter, type, number
      "\x00\x90\x3C\x58"               // c4 on, channel 1, velocity 88
      "\x30\x80\x3C\x00"               // off after 48 ticks (Q8)
      "\x00\x90\x40\x58"               // e4 on at 48
      "\x18\x80\x40\x00"               // off after 24 ticks (Q4)
      "\x18\xFF\x2F\x00",              // end of track at 96
      8 + 6 + 8 + 16 + 8 + 34);
  EXPECT_EQ(sink.text, expected);
}

// At Q1 a 32nd note sounds for 0 ticks: it has no MIDI note, as in the MML
// it sounds nothing. "t100 Q1 c32 e4".
TEST(MidiFile, NoteThatSoundsForNoTicksIsLeftOut) {
  MusicFileBuilder file;
  file.song("T").part().tempo(100).gate(0).note("c4", L32).note("e4", L4).end();
  const Timeline timeline = timeline_of(file);
  ASSERT_EQ(timeline.parts.at(0).notes.size(), 2u);
  EXPECT_EQ(timeline.parts[0].notes[0].sounding, 0u);
  StringSink sink;
  ASSERT_TRUE(write_midi_file(timeline, sink));
  const std::string expected = std::string(
      "MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\x30"
      "MTrk\x00\x00\x00\x10"
      "\x00\xFF\x03\x01T"
      "\x00\xFF\x51\x03\x09\x27\xC0"
      "\x36\xFF\x2F\x00"               // end of track at tick 54
      "MTrk\x00\x00\x00\x1A"           // track 2, 26 bytes
      "\x00\xFF\x03\x0A" "A FM part1"
      "\x06\x90\x40\x58"               // e4 on at tick 6: the c before it has no note
      "\x06\x80\x40\x00"               // off after 6 ticks (Q1)
      "\x2A\xFF\x2F\x00",              // end of track at 54
      8 + 6 + 8 + 16 + 8 + 26);
  EXPECT_EQ(sink.text, expected);
}

// A text event at the tick where a note ends comes after the note's off:
// "@0/* ... */ t120o4c4/* LFO ON */ e4", the LFO switch at tick 48.
TEST(MidiFile, NoteOffBeforeTheTextEventOfItsTick) {
  MusicFileBuilder file;
  file.song("T").part().voice(1).note("c4", L4).lfo(1).note("e4", L4).end();
  StringSink sink;
  ASSERT_TRUE(write_midi_file(timeline_of(file), sink));
  const std::string expected = std::string(
      "MThd\x00\x00\x00\x06"
      "\x00\x01\x00\x02\x00\x30"       // format 1, 2 tracks, 48 ticks to a quarter
      "MTrk\x00\x00\x00\x10"
      "\x00\xFF\x03\x01T"
      "\x00\xFF\x51\x03\x07\xA1\x20"   // tempo 120, the default tempo of the first note
      "\x60\xFF\x2F\x00"
      "MTrk\x00\x00\x00\x2F"           // track 2, 47 bytes
      "\x00\xFF\x03\x0A" "A FM part1"
      "\x00\xC0\x01"                   // voice 1: program 1
      "\x00\x90\x3C\x58"               // c4 on
      "\x30\x80\x3C\x00"               // c4 off at 48, first
      "\x00\xFF\x01\x06" "LFO on"      // then the LFO switch of tick 48
      "\x00\x90\x40\x58"               // e4 on at 48
      "\x30\x80\x40\x00"
      "\x00\xFF\x2F\x00",
      8 + 6 + 8 + 16 + 8 + 47);
  EXPECT_EQ(sink.text, expected);
}

TEST(MidiFile, ChannelsSkipTheNoiseChannelAndWrap) {
  Timeline timeline;
  for (int i = 0; i < 18; ++i) {
    timeline.parts.push_back({'A', i + 1, i == 3 ? PartType::noise : PartType::fm, 0, {}, {}, 0, {}});
  }
  const std::vector<int> expected = {0, 1, 2, 9, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 0, 1};
  EXPECT_EQ(midi_channels(timeline), expected);
}

// tonvert --midi: a MIDI file beside each MML file; the MML files, the
// console, the status and the voice table file are those of a plain run.
TEST(MidiRun, WritesBesideEachMmlFileAndChangesNothingElse) {
  const auto run = [](std::vector<std::string> arguments, MemoryEnvironment& environment) {
    MusicFileBuilder file;
    file.song("One").part().tempo(120).voice(1).note("c4", L4).key(0x07).note("f-4", L4);
    file.song("Two").part().note("g4", L2);
    environment.files["tune.msc"] = file.bytes();
    environment.files["tune.vce"] = VoiceBankBuilder().voice("Flute").voice("Oboe").bytes();
    return run_conversion(arguments, environment);
  };
  MemoryEnvironment plain;
  MemoryEnvironment midi;
  EXPECT_EQ(run({"tune"}, plain), 0);
  EXPECT_EQ(run({"--midi", "tune"}, midi), 0);
  EXPECT_EQ(midi.console, plain.console);
  EXPECT_EQ(midi.files["tune.vct"], plain.files["tune.vct"]);
  for (const char* name : {"tune/01 One.mml", "tune/02 Two.mml"}) EXPECT_EQ(midi.files[name], plain.files[name]);
  const std::vector<std::string> order = {"tune/01 One.mml", "tune/01 One.mid", "tune/02 Two.mml",
                                          "tune/02 Two.mid", "tune.vct"};
  EXPECT_EQ(midi.written, order);
  EXPECT_EQ(std::string(midi.files["tune/02 Two.mid"].begin(), midi.files["tune/02 Two.mid"].begin() + 4), "MThd");

  // A MIDI file that cannot be written stops the run as an MML file does:
  // the song's MML file and messages stand, nothing after it is written.
  MemoryEnvironment refused;
  refused.read_only.insert("tune/01 One.mid");
  refused.files["tune/01 One.mid"] = {1, 2, 3};
  EXPECT_EQ(run({"--midi", "tune"}, refused), 1);
  EXPECT_EQ(refused.console,
            "cannot open 'tune.vct' for <r>\n"
            "*** fix natural in [One] part#1\n"
            "cannot open 'tune/01 One.mid' for <wb>\n");
  EXPECT_EQ(refused.files["tune/01 One.mid"], (Bytes{1, 2, 3}));
  EXPECT_EQ(refused.files.count("tune/02 Two.mml"), 0u);
  EXPECT_EQ(refused.files.count("tune.vct"), 0u);

  MemoryEnvironment alone;
  EXPECT_EQ(run_conversion({"--midi"}, alone), 1);
  EXPECT_EQ(alone.console.rfind("tonvert: converts", 0), 0u);

  // Options end at the first argument that is none: "--help" after an
  // option is a music file's name.
  MemoryEnvironment twice;
  EXPECT_EQ(run({"--midi", "--midi", "tune"}, twice), 0);
  EXPECT_EQ(twice.written, order);
  MemoryEnvironment named;
  EXPECT_EQ(run_conversion({"--midi", "--help"}, named), 1);
  EXPECT_EQ(named.console, "cannot open '--help.msc' for <rb>\n");
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

TEST(TimelineListing, OneNoteOrMarkPerLine) {
  using namespace build;
  MusicFileBuilder file;
  SongBuilder& song = file.song("Dance \"1\"");
  song.part().time(0x2C).tempo(150).note("c4", L8).voice(2).note("g4", L4, Dot::dotted).lfo(1)
      .note("b-4", L8);
  song.part(PartFlags::chord).chord("e4", "g4", "b4", L4, Dot::dotted);
  const Bytes music = file.bytes();
  const Bytes table = {'3', ',', '@', '3', ',', 'O', '+', '1', '\n'};
  EXPECT_EQ(music_timeline_listing(ByteView(music), std::nullopt, ByteView(table), 1).value_or(""),
            "# song 1 \"Dance \\\"1\\\"\": 2 parts, 6 notes, 120 ticks\n"
            "1 - 1:1 0 * tempo 150\n"
            "1 A 1:1 0 * time 6/8\n"
            "1 A 1:1 0 C4 24 24 88 -\n"
            "1 A 1:2 24 * voice 3\n"
            "1 A 1:2 24 G5 72 72 88 3\n"
            "1 A 1:5 96 * LFO on\n"
            "1 A 1:5 96 A#5 24 24 88 3\n"
            "1 B 1:1 0 E4 72 72 88 - chord\n"
            "1 B 1:1 0 G4 72 72 88 - chord\n"
            "1 B 1:1 0 B4 72 72 88 - chord\n");
  EXPECT_FALSE(music_timeline_listing(ByteView(music), std::nullopt, ByteView(table), 2));
  EXPECT_EQ(pitch_name(-1), "B-2");
  EXPECT_EQ(pitch_name(127), "G9");
}

}  // namespace
}  // namespace tonvert

namespace tonvert {
namespace {

// tonvert-dump --timeline reads the voice table file beside the music file,
// as tonvert does; a song it does not hold, and a song number that is none,
// are errors on standard error.
TEST(TimelineListing, ProgramAppliesTheVoiceTableFile) {
  using namespace build;
  const auto dir = std::filesystem::temp_directory_path() / ("tonvert-timeline-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  MusicFileBuilder file;
  file.song("One").part().tempo(120).note("c4", L4);
  const Bytes music = file.bytes();
  std::ofstream(dir / "tune.msc", std::ios::binary).write(reinterpret_cast<const char*>(music.data()),
                                                           static_cast<std::streamsize>(music.size()));
  std::ofstream(dir / "tune.vce", std::ios::binary) << std::string(16, '\0');
  std::ofstream(dir / "tune.vct", std::ios::binary) << "1,@1,O-1\n";

  const auto listed = testing_support::run_program(TONVERT_DUMP_BINARY, {"--timeline", "tune"}, dir.string());
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.out,
            "# song 1 \"One\": 1 part, 1 note, 48 ticks\n"
            "1 - 1:1 0 * tempo 120\n"
            "1 A 1:1 0 C3 48 48 88 -\n");
  EXPECT_EQ(listed.err, "");
  const auto absent = testing_support::run_program(TONVERT_DUMP_BINARY, {"--timeline", "tune", "2"}, dir.string());
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.err, "tonvert-dump: 'tune.msc' has no song 2\n");
  const auto no_number = testing_support::run_program(TONVERT_DUMP_BINARY, {"--timeline", "tune", "x"}, dir.string());
  EXPECT_EQ(no_number.status, 1);
  EXPECT_EQ(no_number.err, "tonvert-dump: 'x' is no song number\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tonvert
