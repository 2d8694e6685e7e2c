// tonvert --faithful: the MML plays what the music file holds where the
// played order departs from the file order, checked on whole texts; and the
// run around it is that of a plain run.
#include <gtest/gtest.h>

#include "tests/support/convert.hpp"

using namespace tonvert::build;
using namespace tonvert::test_support;
using tonvert::MemoryEnvironment;
using tonvert::run_conversion;

namespace {

struct FaithfulCase {
  const char* name;
  Events events;
  const char* standard;  // the part's text after its settings line
  const char* faithful;
};

void expect_texts(const std::vector<FaithfulCase>& cases) {
  Inputs faithful;
  faithful.options = {"--faithful"};
  std::vector<BodyCase> standard_cases;
  std::vector<BodyCase> faithful_cases;
  for (const auto& c : cases) {
    standard_cases.push_back({c.name, c.events, c.standard});
    faithful_cases.push_back({c.name, c.events, c.faithful});
  }
  expect_bodies(standard_cases);
  expect_bodies(faithful_cases, faithful);
}

}  // namespace

// What a pass needs at its "[" stands before "]", after a ":" that keeps it
// from the last pass (written when the bracket has none).
TEST(Faithful, EachPassStartsAsItsBarsAreWritten) {
  expect_texts({
      {"the Q of the body's end",
       [](PartBuilder& p) {
         p.loop_start(0).note("c4", L4).note("c4", L4, Dot::plain, art::staccato).loop_end(0x01);
         p.note("c4", L4);
       },
       "\nA [t120o4c4Q4c4]2Q8c4\n", "\nA [t120o4c4Q4c4:Q8]2Q8c4\n"},
      {"a tempo in the body",
       [](PartBuilder& p) {
         p.tempo(120).loop_start(0).note("c4", L4).tempo(90).note("c4", L4).loop_end(0x01).note("c4", L4);
       },
       "\nA t120 [o4c4t90 c4]2c4\n", "\nA t120 [o4c4t90 c4:t120 ]2c4\n"},
      {"a voice in the body",
       [](PartBuilder& p) {
         p.tempo(120).voice(1).loop_start(0).note("c4", L4).voice(2).note("c4", L4).loop_end(0x01);
         p.note("c4", L4);
       },
       "\nA t120 @0/* #1 */ [o4c4@0/* #2 */ c4]2c4\n",
       "\nA t120 @0/* #1 */ [o4c4@0/* #2 */ c4:@0/* #1 */ ]2c4\n"},
      {"the volume before a break, and behind the ]",
       [](PartBuilder& p) {
         p.loop_start(0).note("c4", L4).bar(Mark::repeat_break).volume(7).note("c4", L4).loop_end(0x01);
         p.note("c4", L4);
       },
       "\nA [t120o4c4:v127 c4]2o4c4\n", "\nA [t120o4c4:v127 c4v88 ]2v127 o4c4\n"},
      {"a repeat close writes Q8 already",
       [](PartBuilder& p) {
         p.bar(Mark::repeat_open).note("c4", L4).note("c4", L4, Dot::plain, art::staccato);
         p.bar(Mark::repeat_close).note("c4", L4);
       },
       "[t120o4c4Q4c4 Q8]\nA o4c4\n", "[t120o4c4Q4c4 Q8]\nA o4c4\n"},
      {"a count of 1 plays once",
       [](PartBuilder& p) {
         p.loop_start(0).note("c4", L4).note("c4", L4, Dot::plain, art::staccato).loop_end(0x00);
       },
       "\nA [t120o4c4Q4c4]1\n", "\nA [t120o4c4Q4c4]1\n"},
      {"nested: each bracket its own",
       [](PartBuilder& p) {
         p.loop_start(0).note("c4", L4).loop_start(0).volume(6).note("c4", L4).loop_end(0x01);
         p.volume(5).note("c4", L4).loop_end(0x01);
       },
       "\nA [t120o4c4[v112 o4c4]2v100 c4]2\n", "\nA [t120o4c4[v112 o4c4:v88 ]2v100 c4:v88 ]2\n"},
  });
}

// Notes in file order: a gate time sets the Q of articulation 0 only, so a
// staccato note after it writes its own Q again.
TEST(Faithful, EveryNoteSoundsWithItsOwnGate) {
  expect_texts({
      {"gate time before a staccato note",
       [](PartBuilder& p) {
         p.note("c4", L4, Dot::plain, art::staccato).gate(5).note("c4", L4, Dot::plain, art::staccato);
       },
       "\nA t120o4Q4c4Q6c4\n", "\nA t120o4Q4c4Q6Q4c4\n"},
      {"a tied-to note cuts with its own Q",
       [](PartBuilder& p) {
         p.note("c4", L4, Dot::plain, art::slur).note("c4", L4, Dot::plain, art::staccato);
       },
       "\nA t120o4c4&r4\n", "\nA t120o4c4&Q4r4\n"},
  });
}

// Ties in played order: a slurred note is held into the next note event
// played when that event's first pitch byte is its own.
TEST(Faithful, TiesAcrossBrackets) {
  expect_texts({
      {"into a body: held on the first pass, played on the second",
       [](PartBuilder& p) {
         p.note("d4", L4, Dot::plain, art::slur).bar(Mark::repeat_open).note("d4", L4).note("e4", L4);
         p.bar(Mark::repeat_close);
       },
       "\nA t120o4d4&[o4r4e4]\n", "\nA t120o4d4&[o4d4e4]\n"},
      {"from the body's end into its start",
       [](PartBuilder& p) {
         p.loop_start(0).note("d4", L4).note("d4", L4, Dot::plain, art::slur).loop_end(0x01);
         p.note("e4", L4);
       },
       "\nA [t120o4d4Q8d4]2Q8e4\n", "\nA [t120o4d4Q8d4:&]2Q8e4\n"},
      {"after the volume and voice a pass needs again",
       [](PartBuilder& p) {
         p.tempo(120).voice(1).loop_start(0).note("d4", L4).voice(2).volume(6);
         p.note("d4", L4, Dot::plain, art::slur).loop_end(0x01).note("e4", L4);
       },
       "\nA t120 @0/* #1 */ [o4d4@0/* #2 */ v112 Q8d4]2Q8e4\n",
       "\nA t120 @0/* #1 */ [o4d4@0/* #2 */ v112 Q8d4:v88 @0/* #1 */ &]2Q8e4\n"},
      {"across a break: held on the first pass, not on the last",
       [](PartBuilder& p) {
         p.loop_start(0).note("d4", L4, Dot::plain, art::slur).bar(Mark::repeat_break).note("d4", L4);
         p.loop_end(0x01).rest(L4);
       },
       "\nA [t120o4d4&:r4]2r4\n", "\nA [t120o4d4:&r4]2r4\n"},
      {"across a repeat close into the next note",
       [](PartBuilder& p) {
         p.bar(Mark::repeat_open).rest(L4).note("d4", L4, Dot::plain, art::slur).bar(Mark::repeat_close);
         p.note("d4", L4);
       },
       "[t120r4o4d4&]\nA o4r4\n", "[t120r4o4d4]\nA &o4r4\n"},
  });
}

// The console, the voice table file and the status are those of a plain
// run, with --midi before or after --faithful; the MIDI file plays the
// faithful text.
TEST(Faithful, RunIsThatOfAPlainRun) {
  MusicFileBuilder file;
  auto& part = file.song("One").part();
  part.tempo(120).voice(1).loop_start(0).note("f-4", L4).key(0x07).note("f-4", L4, Dot::plain, art::staccato);
  part.loop_end(0x01).note("g4", L4);
  file.song("Two").part().note("g4", L2);
  const auto run = [&file](std::vector<std::string> arguments, MemoryEnvironment& environment) {
    environment.files["tune.msc"] = file.bytes();
    environment.files["tune.vce"] = VoiceBankBuilder().voice("Flute").voice("Oboe").bytes();
    return run_conversion(arguments, environment);
  };
  MemoryEnvironment plain;
  ASSERT_EQ(run({"--midi", "tune"}, plain), 0);
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--faithful", "--midi"}, {"--midi", "--faithful"}}) {
    MemoryEnvironment faithful;
    std::vector<std::string> arguments = options;
    arguments.push_back("tune");
    EXPECT_EQ(run(arguments, faithful), 0);
    EXPECT_EQ(faithful.console, plain.console);
    EXPECT_EQ(faithful.console, "cannot open 'tune.vct' for <r>\n*** fix natural in [One] part#1\n");
    EXPECT_EQ(faithful.files["tune.vct"], plain.files["tune.vct"]);
    EXPECT_EQ(faithful.written, plain.written);
    EXPECT_EQ(lf_text(*faithful.text_of("tune/01 One.mml")),
              song_head("One") + part_head() + "\nA t120 @0/* Oboe */ [o4f-4KJg Q4f*4KJc :Q8]2KJg Q8g4\n");
    EXPECT_NE(faithful.files["tune/01 One.mid"], plain.files["tune/01 One.mid"]);
    EXPECT_EQ(faithful.files["tune/02 Two.mml"], plain.files["tune/02 Two.mml"]);
  }
}
