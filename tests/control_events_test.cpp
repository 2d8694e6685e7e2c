// The control events: time signatures, bar marks, tempo, octave shifts,
// voice changes, gate times, LFO switches, volume, portamento and loops,
// checked on whole MML texts and the exact console output.
#include <gtest/gtest.h>

#include "tests/support/convert.hpp"

using namespace tonvert::build;
using namespace tonvert::test_support;

namespace {

// Names voice i "Voice i". An expectation can then show whether a voice number found its bank
// record or fell back to "#n".
VoiceBankBuilder bank_of(int count) {
  VoiceBankBuilder bank;
  for (int i = 0; i < count; ++i) bank.voice("Voice " + std::to_string(i));
  return bank;
}

}  // namespace

TEST(ControlEvents, TimeSignatureTextAndBarLength) {
  // The raw byte given to time(), the comment it writes, and the "%" length of a note that fills
  // one bar in that signature.
  struct Case {
    std::uint8_t parameter;
    const char* text;
    const char* bar;
  } const cases[] = {
      {0x00, "/* 4/4 */ ", "%192"}, {0x13, "/* 3/4 */ ", "%144"}, {0x2C, "/* 6/8 */ ", "%144"},
      {0x01, "/* 1/1 */ ", "%192"}, {0x07, "/* 1/64 */ ", "%3"},  {0xFF, "/* 32/64 */ ", "%96"},
      {0x1B, "/* 4/4 */ ", "%192"}, {0x22, "/* 5/2 */ ", "%480"},
      // No denominator code: read as code 1.
      {0x10, "/* 3/1 */ ", "%576"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A whole-bar note shows the bar length; the bar it fills ends at once.
    const auto r = convert_part(
        [&](PartBuilder& p) { p.time(c.parameter).note("c4", whole_bar).note("c4", L4); });
    // The timebase is 48 per quarter, so 4/4 gives %192 and 3/4 gives 3×48 = 144. Likewise 6/8
    // gives 6×24 = 144, 1/64 gives 192/64 = 3 and 5/2 gives 5×96 = 480. The note after the full
    // bar follows a " | " bar line.
    EXPECT_EQ(r.mml.at(0), fm_mml(std::string("\nA ") + c.text + "t120o4c" + c.bar + " | c4\n"));
  }
}

TEST(ControlEvents, TimeSignatureInTheMiddleOfABar) {
  // A signature inside a bar applies to the bar already running, counted from its start. In the
  // second case a half (96 ticks) already fills 2/4. Yet the first sixteenth, written "c" under
  // l16, still joins that bar, and the bar line comes before the second.
  expect_bodies({
      {"3/4 after one quarter",
       [](PartBuilder& p) {
         // One quarter has passed when 3/4 arrives. Two more quarters reach 144 ticks, so the
         // fourth note starts a new bar.
         p.note("c4", L4).time(0x13).note("c4", L4).note("c4", L4).note("c4", L4);
       },
       "\nA t120o4c4/* 3/4 */ c4c4 | c4\n"},
      {"bar already longer than the new length",
       [](PartBuilder& p) { p.note("c4", L2).time(0x0B).note("c4", L16).note("c4", L16); },
       "\nA t120o4c2/* 2/4 */ c | c\n"},
  });
}

TEST(ControlEvents, RepeatOpenAndClose) {
  // close is the raw bar-mark byte for the close, and text is what that byte writes.
  struct Case {
    std::uint8_t close;
    const char* text;
  } const closes[] = {{0x02, "]"}, {0x12, "]3"}, {0xF2, "]17"}};
  for (const auto& c : closes) {
    SCOPED_TRACE(c.text);
    const auto r = convert_part([&](PartBuilder& p) {
      // An explicit tempo(120) writes "t120 " with a trailing space. The default t120 is then not
      // written before the first note.
      p.tempo(120).note("c4", L4).bar(Mark::repeat_open).note("c4", L4).bar(c.close).note("c4", L4);
    });
    // Each written close ends the line: the next note starts a new "A" line and writes its octave
    // in full.
    EXPECT_EQ(r.mml.at(0), fm_mml(std::string("\nA t120 o4c4[o4c4") + c.text + "\nA o4c4\n"));
  }
  // A close with no repeat open writes nothing, not even a line break.
  expect_bodies({
      {"close at depth 0 does nothing",
       [](PartBuilder& p) { p.tempo(120).note("c4", L4).bar(0xF2).note("c4", L4); },
       "\nA t120 o4c4c4\n"},
      {"nested repeats, one surplus close",
       [](PartBuilder& p) {
         // The third close finds depth 0 and is dropped, so the last two notes share a line.
         p.tempo(120).bar(Mark::repeat_open).bar(Mark::repeat_open).note("c4", L4);
         p.bar(Mark::repeat_close).note("c4", L4).bar(Mark::repeat_close).note("c4", L4);
         p.bar(Mark::repeat_close).note("c4", L4);
       },
       "\nA t120 [[o4c4]\nA o4c4]\nA o4c4c4\n"},
      {"a written close starts the bar again",
       [](PartBuilder& p) {
         // The bar count restarts at the close. The half before "]" is not counted, so the two
         // halves after it fill the bar and the third comes after " | ".
         p.tempo(120).bar(Mark::repeat_open).note("c4", L2).bar(Mark::repeat_close);
         p.note("c4", L2).note("c4", L2).note("c4", L2);
       },
       "\nA t120 [o4c2]\nA o4c2c2 | c2\n"},
      {"close after a gate time writes Q8 and resets entry 0",
       [](PartBuilder& p) {
         // gate(5) writes Q6 and sets the gate for plain notes. The close writes " Q8" before "]"
         // and sets that gate back to 8, so after the staccato Q4 the plain note writes Q8.
         p.tempo(120).gate(5).bar(Mark::repeat_open).note("c4", L4).bar(Mark::repeat_close);
         p.note("c4", L4, Dot::plain, art::staccato).note("c4", L4);
       },
       "\nA t120 Q6[o4c4 Q8]\nA o4Q4c4Q8c4\n"},
      {"close after another articulation writes Q8",
       [](PartBuilder& p) {
         // A staccato note inside the repeat leaves Q4 in force, so the close writes " Q8" too.
         p.tempo(120).bar(Mark::repeat_open).note("c4", L4, Dot::plain, art::staccato);
         p.bar(Mark::repeat_close).note("c4", L4);
       },
       "\nA t120 [o4Q4c4 Q8]\nA o4c4\n"},
      {"close with Q8 already in force",
       [](PartBuilder& p) {
         // With Q8 already in force, the close writes no Q8.
         p.tempo(120).bar(Mark::repeat_open).note("c4", L4).bar(Mark::repeat_close);
       },
       "\nA t120 [o4c4]\n"},
      {"gate time 7 in force is Q8 already",
       [](PartBuilder& p) {
         // gate(7) already writes Q8, so the close writes none. This close byte gives the count 4.
         p.tempo(120).gate(7).bar(Mark::repeat_open).note("c4", L4).bar(0x22);
       },
       "\nA t120 Q8[o4c4]4\n"},
      {"close right after the eighth bar stays on its line",
       [](PartBuilder& p) {
         // Eight whole notes fill eight bars on one line, and the close right after them is
         // written on that same line.
         p.tempo(120).bar(Mark::repeat_open);
         for (int i = 0; i < 8; ++i) p.note("c4", L1);
         p.bar(Mark::repeat_close).note("c4", L4);
       },
       "\nA t120 [o4c1 | c1 | c1 | c1 | c1 | c1 | c1 | c1]\nA o4c4\n"},
      {"repeat break anywhere",
       [](PartBuilder& p) {
         // A repeat break is written as ":" even with no repeat open, both for Mark::repeat_break
         // and for the byte 0x19.
         p.tempo(120).note("c4", L4).bar(Mark::repeat_break).note("c4", L4).bar(0x19);
       },
       "\nA t120 o4c4:c4:\n"},
  });
}

// Block marks behave like the repeats but keep their own count.
TEST(ControlEvents, BlockOpenAndClose) {
  expect_bodies({
      {"double open, double close",
       [](PartBuilder& p) {
         p.tempo(120).bar(Mark::block_open).bar(Mark::block_open).note("c4", L4);
         p.bar(Mark::block_close).bar(Mark::block_close).note("c4", L4);
         p.bar(Mark::block_open).note("c4", L4).bar(Mark::block_close).note("c4", L4);
       },
       // The second close writes nothing but takes the place of the line start.
       "\nA t120 [o4c4]o4c4[o4c4]\nA o4c4\n"},
      {"close without an open block",
       [](PartBuilder& p) { p.tempo(120).note("c4", L4).bar(Mark::block_close).note("c4", L4); },
       "\nA t120 o4c4c4\n"},
      {"open resets the octave, the line goes on",
       [](PartBuilder& p) { p.tempo(120).note("c4", L4).bar(Mark::block_open).note("c4", L4); },
       "\nA t120 o4c4[o4c4\n"},
      {"a written block close starts the bar again",
       [](PartBuilder& p) {
         // As with repeats, the bar count restarts at the block close.
         p.tempo(120).bar(Mark::block_open).note("c4", L2).bar(Mark::block_close);
         p.note("c4", L2).note("c4", L2).note("c4", L2);
       },
       "\nA t120 [o4c2]\nA o4c2c2 | c2\n"},
      {"blocks and repeats are counted apart",
       [](PartBuilder& p) {
         // Each close pairs only with an open of its own kind. The first repeat close finds repeat
         // depth 0 and writes nothing. The block close then writes "]" even though a repeat opened
         // after the block.
         p.tempo(120).bar(Mark::block_open).note("c4", L4).bar(Mark::repeat_close);
         p.bar(Mark::repeat_open).note("c4", L4).bar(Mark::block_close).note("c4", L4);
         p.bar(Mark::repeat_close).note("c4", L4);
       },
       "\nA t120 [o4c4[o4c4]\nA o4c4]\nA o4c4\n"},
      {"block close writes no Q8",
       [](PartBuilder& p) {
         // gate(3) writes Q4. The block close leaves the plain-note gate at 4, so after the
         // staccato Q4 the plain note writes Q4 again.
         p.tempo(120).gate(3).bar(Mark::block_open).note("c4", L4).bar(Mark::block_close);
         p.note("c4", L4, Dot::plain, art::staccato).note("c4", L4);
       },
       "\nA t120 Q4[o4c4]\nA o4Q4c4Q4c4\n"},
  });
}

// Part 1 leaves a block open. Part 2's close finds nothing open and writes nothing, while its open
// writes "[" in place of the line start.
TEST(ControlEvents, BlockOpenFlagStartsClearInEveryPart) {
  MusicFileBuilder file;
  auto& song = file.song("T");
  song.part().bar(Mark::block_open);
  song.part().bar(Mark::block_close).bar(Mark::block_open).note("c4", L4);
  const auto r = convert(file);
  EXPECT_EQ(r.mml.at(0), song_head() + part_head(0) + "[\n" + part_head(1) + "[t120o4c4\n");
}

// Part 1's gate(5) does not reach part 2, where the plain note after the staccato writes Q8. Only
// part 2 writes t120, since only part 2 has a note.
TEST(ControlEvents, GateTableEntryZeroStartsAtEightInEveryPart) {
  MusicFileBuilder file;
  auto& song = file.song("T");
  song.part().gate(5);
  song.part().note("c4", L4, Dot::plain, art::staccato).note("c4", L4);
  EXPECT_EQ(convert(file).mml.at(0),
            song_head() + part_head(0) + "\nA Q6\n" + part_head(1) + "\nB t120o4Q4c4Q8c4\n");
}

TEST(ControlEvents, Tempo) {
  // The default t120 is written before the first note unless a tempo event has already set a
  // nonzero tempo. t0 leaves it due; t100 does not.
  expect_bodies({
      {"tempo 0 leaves the default tempo due",
       [](PartBuilder& p) { p.tempo(0).note("c4", L4).tempo(255); }, "\nA t0 t120o4c4t255 \n"},
      {"later tempo events only write",
       [](PartBuilder& p) { p.tempo(100).note("c4", L4).tempo(0).note("c4", L4).tempo(80); },
       "\nA t100 o4c4t0 c4t80 \n"},
  });

  // The same holds across parts: after part 1's t200, part 2's first note writes no t120.
  MusicFileBuilder file;
  auto& song = file.song("T");
  song.part().tempo(0).tempo(200);
  song.part().note("c4", L4);
  EXPECT_EQ(convert(file).mml.at(0),
            song_head() + part_head(0) + "\nA t0 t200 \n" + part_head(1) + "\nB o4c4\n");
}

TEST(ControlEvents, OctaveShiftLabels) {
  // shift is the signed value passed to octave_shift(), and label is the name written in the
  // comment.
  struct Case {
    int shift;
    const char* label;
  } const cases[] = {{-2, "-15ma"}, {-1, "-8va"}, {0, "oct0"},    {1, "+8va"},
                     {2, "+15ma"},  {3, "oct+3"}, {-3, "oct-3"},  {-128, "oct-128"},
                     {127, "oct+127"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only -2, -1, 1 and 2 have names. 0 is written as oct0, and any other value as its signed
    // number.
    const auto r = convert_part([&](PartBuilder& p) { p.octave_shift(c.shift); });
    EXPECT_EQ(r.mml.at(0), fm_mml(std::string("\nA /* ") + c.label + " */\n"));
  }
  // A shift of 3 takes the next c2 from o2 to o5, and the octave is written in full as o5.
  expect_bodies({
      {"the next note takes the shift",
       [](PartBuilder& p) {
         // -1 writes "<" before the next c. 0xFF is read as -1 again, so it writes the comment but
         // no second "<": a repeated shift adds no further change.
         p.note("c4", L4).octave_shift(-1).note("c4", L4).octave_shift(0xFF).note("c4", L4);
       },
       "\nA t120o4c4/* -8va */<c4/* -8va */c4\n"},
      {"a shift outside -2..2 is used as it is",
       [](PartBuilder& p) { p.note("c2", L4).octave_shift(3).note("c2", L4); },
       "\nA t120o2c4/* oct+3 */o5c4\n"},
  });
}

TEST(ControlEvents, VoiceChangeNamesAndTexts) {
  // With three voices, voice 5 lies past the count and is named by its number, "#5".
  Inputs three;
  three.bank = bank_of(3);
  expect_bodies({{"voice beyond the voice count", [](PartBuilder& p) { p.voice(5); },
                  "\nA @0/* #5 */ \n"}},
                three);

  Inputs ten;
  ten.bank = bank_of(10);
  // Table line "6" belongs to voice 5, so voice 5 writes "@12 q6". Voice 4 has no line and keeps
  // "@0".
  ten.vct = "6,@12 q6\n";
  expect_bodies({{"named voice with a voice text", [](PartBuilder& p) { p.voice(5).voice(4); },
                  "\nA @12 q6/* Voice 5 */ @0/* Voice 4 */ \n"}},
                ten);

  Inputs negative;
  // A negative voice count makes every voice fall back to its number, even voice 0, whose record
  // the bank holds.
  negative.bank = bank_of(2).voice_count(-1);
  expect_bodies({{"negative voice count names no voice", [](PartBuilder& p) { p.voice(0); },
                  "\nA @0/* #0 */ \n"}},
                negative);

  Inputs short_bank;
  // The count claims five voices but only one record is loaded. Voice 3 is within the count yet
  // still gets "#3".
  short_bank.bank = bank_of(1).voice_count(5);
  expect_bodies({{"voice record beyond the loaded bank", [](PartBuilder& p) { p.voice(0).voice(3); },
                  "\nA @0/* Voice 0 */ @0/* #3 */ \n"}},
                short_bank);
}

TEST(ControlEvents, VoiceChangesMarkTheVoicesForTheVoiceTableFile) {
  Inputs inputs;
  inputs.vct = std::nullopt;
  inputs.bank = bank_of(10);
  // With no table file read, the written file lists only voices that were both used and named by
  // the bank. Voice 5 appears once though used twice, voice 1 appears, and 200 and 12 do not,
  // since they lie past the ten records. Lines come in voice order, each numbered as the voice
  // plus one.
  const auto r = convert_part([](PartBuilder& p) {
    p.voice(5).note("c4", L4).voice(200).voice(1).voice(5).voice(12);
  }, PartFlags::fm, inputs);
  EXPECT_EQ(r.mml.at(0), fm_mml("\nA @0/* Voice 5 */ t120o4c4@0/* #200 */ @0/* Voice 1 */ "
                                "@0/* Voice 5 */ @0/* #12 */ \n"));
  EXPECT_EQ(r.console, "cannot open 'tune.vct' for <r>\n");
  EXPECT_EQ(r.vct, "2\t@0\t/* Voice 1 */\n6\t@0\t/* Voice 5 */\n");
}

TEST(ControlEvents, VoiceChangeVolumeOffsets) {
  Inputs offsets;
  offsets.vct = "2,@1,V-2\n3,@2,V-2\n4,@3,V-3\n";
  // Voice 1 drops level 4 to 2, written v64. Voice 2 has the same offset and writes nothing. Voice
  // 0 has no line, so its offset is 0 and v88 returns. volume(9) is stored as 9, not 7, so voice
  // 3's -3 gives 6, written v112. Under voice 3, volume 0 gives -3 (written v32), 255 gives v127
  // and 7 gives 4 (written v88).
  expect_bodies(
      {
          {"0 to -2, -2 to -2, back to 0",
           [](PartBuilder& p) { p.voice(1).voice(2).voice(0); },
           "\nA @1/* #1 */ v64 @2/* #2 */ @0/* #0 */ v88 \n"},
          {"volume level kept unclamped",
           [](PartBuilder& p) { p.volume(9).voice(3); }, "\nA v127 @3/* #3 */ v112 \n"},
          {"volume with the current entry's offset",
           [](PartBuilder& p) { p.voice(3).volume(0).volume(255).volume(7); },
           "\nA @3/* #3 */ v48 v32 v127 v88 \n"},
      },
      offsets);

  Inputs entry0;
  // Line "1" gives voice 0, which is entry 0, the same +1. So voice 2's change brings no new
  // offset and writes no v, and neither does voice 0. Then volume(6)+1 = 7 writes v127, and under
  // voice 200 the level 6 writes v112.
  entry0.vct = "1,@0,V+1\n3,@3,V+1\n";
  expect_bodies({{"first change compares with entry 0",
                  [](PartBuilder& p) { p.voice(2).voice(0).volume(6).voice(200); },
                  // Voice 200 has no entry: offset 0.
                  "\nA @3/* #2 */ @0/* #0 */ v127 @0/* #200 */ v112 \n"}},
                entry0);
}

TEST(ControlEvents, VolumeGateLfoPortamento) {
  Inputs minus3;
  // With -3 on voice 0, volume 0 falls below level 0 and is written v32, and volume 4 gives level
  // 1, written v48.
  minus3.vct = "1,@0,V-3\n";
  expect_bodies({{"volume 0 with offset -3", [](PartBuilder& p) { p.volume(0).volume(4); },
                  "\nA v32 v48 \n"}},
                minus3);
  // Levels 9 and 255 both write v127. A gate time is written as its value plus one, so 0 gives Q1
  // and 255 gives Q256. Of the LFO values tried, 0 writes OFF and both 1 and 0x80 write ON.
  // Control 12 with 0x77 writes only a Port comment.
  expect_bodies({
      {"volume levels",
       [](PartBuilder& p) {
         for (int v : {0, 1, 2, 3, 4, 5, 6, 7, 9, 255}) p.volume(static_cast<std::uint8_t>(v));
       },
       "\nA v32 v48 v64 v76 v88 v100 v112 v127 v127 v127 \n"},
      {"gate times", [](PartBuilder& p) { p.gate(0).gate(255).gate(7); }, "\nA Q1Q256Q8\n"},
      {"LFO switches", [](PartBuilder& p) { p.lfo(0).lfo(1).lfo(0x80); },
       "\nA /* LFO OFF */ /* LFO ON */ /* LFO ON */ \n"},
      {"portamento", [](PartBuilder& p) { p.control(12, 0x77); }, "\nA /* Port */ \n"},
  });
}

TEST(ControlEvents, LoopStartAndEnd) {
  // The warning printed for a loop start that is not written.
  const char* skip = "*** skip '[' in [T] part#1\n";
  // loop_start(0) writes "[" with no check. A start with 0x40 or 0x80 is checked ahead: it is
  // skipped with a warning when a bar mark other than 0x09 comes before the loop end. It is also
  // skipped when the end has 0x20 set, or when another start comes first. The events after a
  // skipped start are still written. In these cases a loop end's count is its low six bits plus
  // one.
  expect_bodies({
      {"unguarded loop start needs no end",
       [](PartBuilder& p) { p.tempo(120).note("c4", L4).loop_start(0).note("c4", L4); },
       "\nA t120 o4c4[o4c4\n"},
      {"guarded start closed later",
       [](PartBuilder& p) {
         // Closed by 0x43 with no bar mark in between, so "[" is written. 0x43 gives the count 4.
         p.tempo(120).loop_start(0x40).note("c4", L4).note("d4", L4).loop_end(0x43);
         p.note("e4", L4);
       },
       "\nA t120 [o4c4d4]4e4\n"},
      {"a repeat break inside is allowed",
       [](PartBuilder& p) {
         // The 0x09 inside is written as ":" and the start is kept.
         p.tempo(120).loop_start(0x40).bar(0x09).note("c4", L4).loop_end(0x41);
       },
       "\nA t120 [:o4c4]2\n"},
      {"a repeat break with high bits rejects",
       [](PartBuilder& p) {
         // 0x19 makes the start be skipped: ":" and "]2" are still written, but "[" is not.
         p.tempo(120).loop_start(0x40).bar(0x19).note("c4", L4).loop_end(0x41);
       },
       "\nA t120 :o4c4]2\n", skip},
      {"any other bar mark rejects",
       [](PartBuilder& p) {
         // The 0x00 bar mark in between makes the start be skipped and writes nothing itself. As a
         // loop end, 0x80 gives ]1.
         p.tempo(120).loop_start(0x80).bar(0x00).loop_end(0x80);
       },
       "\nA t120 ]1\n", skip},
      {"same loop start again rejects the first",
       [](PartBuilder& p) {
         // A second start with the same byte before the end makes the first be skipped. The second
         // one, closed by 0x41, is written.
         p.tempo(120).loop_start(0x40).loop_start(0x40).note("c4", L4).loop_end(0x41);
       },
       "\nA t120 [o4c4]2\n", skip},
      {"another guarded start is passed over",
       [](PartBuilder& p) {
         // With 0x80 after 0x40, one "[" is written and one start is skipped with a warning.
         p.tempo(120).loop_start(0x40).loop_start(0x80).note("c4", L4).loop_end(0x41);
       },
       "\nA t120 [o4c4]2\n", skip},
      {"loop end with bit 5 closes nothing",
       [](PartBuilder& p) { p.tempo(120).loop_start(0x80).note("c4", L4).loop_end(0xA0); },
       "\nA t120 o4c4]33\n", skip},
      {"loop end behind the end event",
       [](PartBuilder& p) { p.tempo(120).loop_start(0x40).note("c4", L4).end().loop_end(0x40); },
       "\nA t120 [o4c4\n"},
      {"loop end without loop start",
       [](PartBuilder& p) { p.tempo(120).loop_end(0x3F).loop_end(0xFF).loop_end(0); },
       "\nA t120 ]64]64]1\n"},
      {"a rejected start keeps the octave",
       [](PartBuilder& p) { p.tempo(120).note("c4", L4).loop_start(0x40).note("c4", L4); },
       "\nA t120 o4c4c4\n", skip},
      {"a loop end keeps octave, line and bar",
       [](PartBuilder& p) {
         // The bar count runs through the loop end: the halves before and after "]2" make one
         // 192-tick bar, so " | " comes before c4. Unlike a repeat close, no new line and no
         // octave follow "]2".
         p.tempo(120).loop_start(0).note("c4", L2).loop_end(1).note("c4", L2).note("c4", L4);
       },
       "\nA t120 [o4c2]2c2 | c4\n"},
  });
}

TEST(ControlEvents, LoopStartScanStepsOverFourByteNotes) {
  // Read as events, the chord's second and third pitch bytes (0x04 0x02)
  // would be a bar mark that rejects the loop start.
  expect_bodies({{"chord part",
                  [](PartBuilder& p) {
                    // The chord comes out as "c0g0e4": its earlier pitches take length 0 and the
                    // last one takes the note's length.
                    p.tempo(120).loop_start(0x40).note_bytes(note_kind(L4), pitch("c4"), 0x04, 0x02);
                    p.loop_end(0x41);
                  },
                  "\nA t120 [o4c0g0e4]2\n"}},
                {}, PartFlags::chord);
}

TEST(ControlEvents, SkipWarningNamesSongAndPart) {
  // Each part gets its own warning, with the song title and the part number counted from 1.
  MusicFileBuilder file;
  auto& song = file.song("Song A");
  song.part().loop_start(0x40);
  song.part().loop_start(0x80).loop_end(0x40);
  const auto r = convert(file);
  EXPECT_EQ(r.console, "*** skip '[' in [Song A] part#1\n*** skip '[' in [Song A] part#2\n");
  // Part 1 writes only its line start, with no "[" and, having no note, no t120. Part 2's 0x40 end
  // writes "]1".
  EXPECT_EQ(r.mml.at(0), song_head("Song A") + part_head(0) + "\nA \n" + part_head(1) + "\nB ]1\n");
}

// A "]" closes the innermost "[" still open, whichever events wrote them. A
// loop end whose bracket the last pass leaves at ":" is followed by the
// octave written before the ":", so the next note writes its octave whole.
TEST(ControlEvents, OctaveAfterALoopLeftAtABreak) {
  const char* skip = "*** skip '[' in [T] part#1\n";
  expect_bodies({
      {"loop start and loop end",
       [](PartBuilder& p) {
         // "[" makes c4 write o4 in full. The ":" stands at o4, and ">" then takes c5 to o5. After
         // "]2", d5 writes "o5" instead of relying on the o5 the text reached.
         p.note("c4", L4).loop_start(0).note("c4", L4).bar(Mark::repeat_break).note("c5", L4);
         p.loop_end(0x01).note("d5", L4);
       },
       "\nA t120o4c4[o4c4:>c4]2o5d4\n"},
      {"a loop end closes a repeat open",
       [](PartBuilder& p) {
         // A loop end counts a repeat open as its bracket, so the break inside the repeat sets the
         // octave after "]3".
         p.bar(Mark::repeat_open).note("c4", L4).bar(Mark::repeat_break).note("c5", L4);
         p.loop_end(0x02).note("d5", L4);
       },
       "[t120o4c4:>c4]3o5d4\n"},
      {"a skipped loop start is no bracket",
       [](PartBuilder& p) {
         // The skipped start writes no "[", so the break belongs to the repeat's bracket and "]2"
         // closes it.
         p.bar(Mark::repeat_open).note("c4", L4).loop_start(0x40).bar(Mark::repeat_break);
         p.note("c5", L4).loop_end(0x01).note("d5", L4);
       },
       "[t120o4c4:>c4]2o5d4\n", skip},
      {"a count of 1 leaves at the break at once",
       [](PartBuilder& p) {
         // The end byte 0x00 gives ]1, and the octave is still written in full.
         p.note("c4", L4).loop_start(0).note("c4", L4).bar(Mark::repeat_break).note("c5", L4);
         p.loop_end(0x00).note("d5", L4);
       },
       "\nA t120o4c4[o4c4:>c4]1o5d4\n"},
      {"the first of several breaks counts",
       [](PartBuilder& p) {
         // The first ":" comes right after "[", before any octave is written. So after "]2" the
         // note writes o4 even though the text already ends at o4.
         p.note("c4", L4).loop_start(0).bar(Mark::repeat_break).note("c4", L4);
         p.bar(Mark::repeat_break).note("c4", L4).loop_end(0x01).note("c4", L4);
       },
       "\nA t120o4c4[:o4c4:c4]2o4c4\n"},
      {"nested: the break belongs to the inner loop",
       [](PartBuilder& p) {
         // The inner loop holds the break, so its "]2" is followed by o5. The outer loop has no
         // break, so e5 after its "]2" needs no octave. The quarters c4 c4 c5 d5 fill a bar, so "
         // | " comes before the outer close.
         p.note("c4", L4).loop_start(0).note("c4", L4).loop_start(0).bar(Mark::repeat_break);
         p.note("c5", L4).loop_end(0x01).note("d5", L4).loop_end(0x01).note("e5", L4);
       },
       "\nA t120o4c4[o4c4[:o5c4]2o5d4 | ]2e4\n"},
      {"nested: a break of the outer loop before the inner one",
       [](PartBuilder& p) {
         // Here the break belongs to the outer loop. The inner "]2" needs no octave for d5, while
         // e5 after the outer "]2" is written with o5.
         p.note("c4", L4).loop_start(0).bar(Mark::repeat_break).note("c4", L4).loop_start(0);
         p.note("c5", L4).loop_end(0x01).note("d5", L4).loop_end(0x01).note("e5", L4);
       },
       "\nA t120o4c4[:o4c4[o5c4]2d4 | ]2o5e4\n"},
      {"a loop without a break keeps the octave",
       [](PartBuilder& p) {
         // With no break, d5 after "]2" is written relative to the o5 the text reached.
         p.note("c4", L4).loop_start(0).note("c4", L4).note("c5", L4).loop_end(0x01).note("d5", L4);
       },
       "\nA t120o4c4[o4c4>c4]2d4\n"},
      {"a break outside any bracket and a loop end that closes none",
       [](PartBuilder& p) {
         // A ":" outside any bracket and a "]2" that closes none leave the octave alone.
         p.note("c4", L4).bar(Mark::repeat_break).note("c5", L4).loop_end(0x01).note("d5", L4);
       },
       "\nA t120o4c4:>c4]2d4\n"},
  });
}

// A key signature written inside a bracket: the key command in force at its
// "[" stands before its "]" (after the " Q8" of a repeat close), so that the
// next pass starts in that key, and the one in force now after "]" and its
// count. Neither changes the key signature or the measure accidentals.
TEST(ControlEvents, KeyCommandsAroundABracketWithAKeyInside) {
  expect_bodies({
      {"repeat",
       [](PartBuilder& p) {
         // No key is set before the bracket, so KJc, the key at "[", is written before "]", after
         // " Q8". KJg, set inside, follows "]".
         p.bar(Mark::repeat_open).note("f4", L4, Dot::plain, art::staccato).key(0x07);
         p.note("f4", L4, Dot::plain, art::staccato).bar(Mark::repeat_close).note("f4", L4);
       },
       "[t120o4Q4f4KJg f4 Q8KJc ]KJg \nA o4f4\n"},
      {"a key change after the break",
       [](PartBuilder& p) {
         // KJf was in force at "[", so KJf is restored before "]2" and KJg comes after it. The
         // pass left at ":", so the next f4 writes o4 in full.
         p.key(0x05).loop_start(0).note("b4", L4).bar(Mark::repeat_break).key(0x07).note("f4", L4);
         p.loop_end(0x01).note("f4", L4).note("b4", L4);
       },
       "\nA KJf [t120o4b4:KJg f4KJf ]2KJg o4f4b4\n"},
      {"nested",
       [](PartBuilder& p) {
         // Each bracket restores the key at its own "[". The inner loop opened under KJf writes
         // KJf, then KJg after "]2". The repeat, also opened under KJf, writes KJf before its "]"
         // and the current KJd after it.
         p.key(0x05).bar(Mark::repeat_open).note("b4", L4).loop_start(0).key(0x07).note("f4", L4);
         p.loop_end(0x01).key(0x02).note("c4", L4).bar(Mark::repeat_close).note("f4", L4);
         p.note("c4", L4).note("b4", L4);
       },
       "\nA KJf [t120o4b4[KJg o4f4KJf ]2KJg KJd c4KJf ]KJd \nA o4f4c4b4\n"},
      {"a loop end closes a repeat open",
       [](PartBuilder& p) {
         // The loop end closes the repeat's bracket and writes back the key in force at that "[",
         // which is KJc.
         p.bar(Mark::repeat_open).note("f4", L4).key(0x07).note("f4", L4).loop_end(0x01);
         p.note("f4", L4);
       },
       "[t120o4f4KJg f4KJc ]2KJg f4\n"},
      {"a block, minor keys, and a key before the bracket",
       [](PartBuilder& p) {
         // A block restores keys just as a repeat does, minor keys included. The key set before
         // "[" is the one written back before "]".
         p.key(0x84).bar(Mark::block_open).note("e4", L4).key(0x89).bar(Mark::block_close);
       },
       "\nA KIe [t120o4e4KIa KIe ]KIa \n"},
      {"no key inside, none never closed, none after a close of nothing",
       [](PartBuilder& p) {
         // Only a bracket with a key written inside gets key commands around its close. The first
         // loop has none, the surplus "]2" closes nothing, and the last "[" is never closed.
         p.key(0x07).loop_start(0).note("f4", L4).loop_end(0x01).key(0x05).loop_end(0x01);
         p.loop_start(0).key(0x02).note("f4", L4);
       },
       "\nA KJg [t120o4f4]2KJf ]2[KJd o4f4\n"},
  });
  // The restored key writes no accidental mark and drops none: the measure
  // accidentals of the bar stay as they are.
  expect_bodies({{"accidentals",
                  [](PartBuilder& p) {
                    p.loop_start(0).note("f+4", L8).key(0x05).loop_end(0x01).note("f4", L8);
                    p.note("b4", L8).note("b4", L8);
                  },
                  "\nA [t120o4f+8KJf KJc ]2KJf f+8b8b8\n"}});
}
