// The built program on a real file system: each test runs it in a fresh
// temporary directory and looks at its output, its status and the files it
// leaves. Nothing may go to standard error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "app/version.hpp"
#include "tests/support/program_directory.hpp"

namespace fs = std::filesystem;
using namespace tonvert::build;
using tonvert::testing_support::ProgramDirectory;
using tonvert::testing_support::ProgramResult;

namespace {

// Printed when NAME.vct cannot be read. A missing voice table file is no failure: runs that print
// this line still end with status 0 and write the file afterwards, unless a later failure stops
// the run first.
const std::string vct_r_message = "cannot open 'tune.vct' for <r>\n";

// Adds nothing of its own. Each test uses the inherited helpers to run the program, place input
// files, read results back and list what the directory holds.
class CommandLine : public ProgramDirectory {};

// The MML that put_tune's music file converts to: one song titled Intro with one FM part, which
// sets voice 0 (named Piano) and plays a quarter c. The files end their lines with CRLF, while
// console output uses plain newlines.
const std::string intro_mml =
    "#title \"Intro\"\r\n#timebase 48\r\n"
    "\r\n;===== FM part1 (chord:1) =====\r\nA C1 v88 l16 Q8 \r\nA @0/* Piano */ t120o4c4\r\n";
// The voice table file a first run writes for that tune. Voice 0 is on line "1", the fields are
// separated by tabs and the line ends with CRLF.
const std::string intro_vct = "1\t@0\t/* Piano */\r\n";

}  // namespace

// Given no argument, the program prints a two-line usage text to standard output and fails with
// status 1.
TEST_F(CommandLine, NoArgumentPrintsTheUsageBanner) {
  put_tune();
  const ProgramResult result = run({});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "tonvert: converts an OSTREL music file into MML files, one per song\n"
            "usage: tonvert [--midi] <OSTREL music file(AAA.msc)> [MML files path]\n");
  // Only the two input files remain, so no voice table file and no output directory are made
  // before the arguments are checked.
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce"}));
}

// --help, -h and --version answer on standard output with status 0 and touch
// no file; a music file named like an option is reached through "./".
TEST_F(CommandLine, HelpAndVersionAnswerWithoutConverting) {
  put_tune();
  const ProgramResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out,
            "tonvert: converts an OSTREL music file into MML files, one per song\n"
            "usage: tonvert [--midi] <OSTREL music file(AAA.msc)> [MML files path]\n"
            "\n"
            "Reads   NAME.msc (the music file), NAME.vce (its voice bank) and NAME.vct\n"
            "        (the voice table file) when there is one.\n"
            "Writes  one MML file per song, \"NN Title.mml\", into NAME/ or the directory\n"
            "        given as argument 2, and NAME.vct when none was read.\n"
            "\n"
            "The voice table file, NAME.vct:\n"
            "  1. The first run writes it: one line per voice, \"2<TAB>@0<TAB>/* Name */\".\n"
            "  2. Edit field 2, options after commas (spaces belong to the text):\n"
            "     2,@12 q6,O-1,V+1     Check it with: tonvert-dump NAME.vct\n"
            "  3. Run again: the file is read, applied and never rewritten.\n"
            "\n"
            "With --midi first, each song also gets \"NN Title.mid\", a MIDI file of what\n"
            "its MML plays, for any MIDI player.\n"
            "With --faithful first (either order with --midi), repeats sound as written:\n"
            "every pass plays its bars with the Q, volume, tempo, voice and ties that the\n"
            "music file gives them, where the plain MML plays a pass with what the pass\n"
            "before ended with. tonvert-dump --differences lists where that happens.\n"
            "With --title-encoding=cp932, the files are named by the song titles decoded\n"
            "from code page 932 (Japanese) where their bytes are valid there; the MML\n"
            "keeps the bytes. Other encodings by their iconv names (Windows: cp936 ...).\n"
            "\n"
            "tonvert --help, -h   this text        tonvert --version   the version\n"
            "A music file named like an option is reached as ./--help.\n"
            "See man tonvert.\n");
  // A music file named after -h is ignored: the short option gives the same text and status 0.
  const ProgramResult short_help = run({"-h", "tune.msc"});
  EXPECT_EQ(short_help.status, 0);
  EXPECT_EQ(short_help.out, help.out);
  const ProgramResult version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tonvert " TONVERT_VERSION "\n");
  // Neither the help run nor the version run left a file behind.
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce"}));

  // Given a name, put_tune writes that name's .msc and .vce files. The "./" prefix makes the
  // argument a path. The message keeps the prefix, but the output directory is plain "--help".
  put_tune("--help");
  const ProgramResult file_named_help = run({"./--help"});
  EXPECT_EQ(file_named_help.status, 0);
  EXPECT_EQ(file_named_help.out, "cannot open './--help.vct' for <r>\n");
  EXPECT_EQ(contents("--help/01 Intro.mml"), intro_mml);
}

// The argument has no extension, so ".msc" is added. The music file is opened first, in binary
// mode, and when that fails the run ends before any file is created.
TEST_F(CommandLine, MissingMusicFile) {
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "cannot open 'tune.msc' for <rb>\n");
  EXPECT_TRUE(entries().empty());
}

// Only the voice bank error is printed, with no voice table message. So the bank is opened before
// the voice table file is tried, and a failed bank open writes nothing.
TEST_F(CommandLine, MissingVoiceBank) {
  put_tune();
  fs::remove(dir_ / "tune.vce");
  const ProgramResult result = run({"tune.msc"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "cannot open 'tune.vce' for <rb>\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc"}));
}

TEST_F(CommandLine, FirstRunWritesTheVoiceTableFileAndSecondRunKeepsIt) {
  put_tune();
  // The first run finds no voice table file and says so. It then converts the song and writes a
  // voice table listing the voices the song used.
  ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, vct_r_message);
  EXPECT_EQ(contents("tune/01 Intro.mml"), intro_mml);
  EXPECT_EQ(contents("tune.vct"), intro_vct);
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce", "tune.vct", "tune/",
                                              "tune/01 Intro.mml"}));

  // Age the voice table file so that a rewrite would show in its time.
  const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  // Sets both the access time and the modification time to 1000000000 seconds. The test stops here
  // if the call fails, because the time check below would then prove nothing.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "tune.vct").c_str(), old_times, 0), 0);
  result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  // This time the table is read, so nothing is printed.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(contents("tune.vct"), intro_vct);
  struct stat status {};
  ASSERT_EQ(::stat((dir_ / "tune.vct").c_str(), &status), 0);
  // The modification time is unchanged. So the second run read the file without rewriting it, even
  // though writing would produce the same contents.
  EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(contents("tune/01 Intro.mml"), intro_mml);
}

TEST_F(CommandLine, EditedVoiceTableFileIsApplied) {
  put_tune();
  // This line for voice 0 replaces "@0" with "@5 q7", and O1 raises the octave from o4 to o5. No v
  // command appears for V-1: a voice change writes v only when its offset differs from that of
  // entry 0, and here both are this same line.
  put("tune.vct", std::string("1,@5 q7,V-1,O1\r\n"));
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(contents("tune/01 Intro.mml"),
            "#title \"Intro\"\r\n#timebase 48\r\n"
            "\r\n;===== FM part1 (chord:1) =====\r\nA C1 v88 l16 Q8 \r\nA @5 q7/* Piano */ t120o5c4\r\n");
  // The edited file is left exactly as it was written, CRLF included.
  EXPECT_EQ(contents("tune.vct"), "1,@5 q7,V-1,O1\r\n");
}

TEST_F(CommandLine, OutputDirectoryArgument) {
  put_tune();
  // A second argument replaces the default NAME/ directory, so no "tune/" directory is made.
  const ProgramResult result = run({"tune", "out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, vct_r_message);
  EXPECT_EQ(contents("out/01 Intro.mml"), intro_mml);
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce", "tune.vct", "out/",
                                              "out/01 Intro.mml"}));
}

TEST_F(CommandLine, OutputDirectoryWithTrailingSeparator) {
  put_tune();
  // With a trailing separator, the argument still names the same directory as "out".
  const ProgramResult result = run({"tune", "out/"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, vct_r_message);
  EXPECT_EQ(contents("out/01 Intro.mml"), intro_mml);
}

TEST_F(CommandLine, OutputDirectoryWhoseParentIsMissing) {
  put_tune();
  // The missing "no" level is not created, so opening the MML file fails. The run stops with
  // status 1 before the voice table file is written, and only the inputs remain.
  const ProgramResult result = run({"tune", "no/such"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, vct_r_message + "cannot open 'no/such/01 Intro.mml' for <w>\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce"}));
}

TEST_F(CommandLine, MmlFileThatCannotBeOpenedStopsAfterTheEarlierSongs) {
  // Three songs with one note each. A directory takes the second song's file name, so opening that
  // file for writing fails.
  MusicFileBuilder file;
  file.song("A").part().note("c4", L4);
  file.song("B").part().note("d4", L4);
  file.song("C").part().note("e4", L4);
  put("tune.msc", file.bytes());
  put("tune.vce", VoiceBankBuilder().bytes());
  fs::create_directories(dir_ / "tune" / "02 B.mml");
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 1);
  // Song 1's file is kept and song 3 is never reached. No voice table file is written, because it
  // comes after the MML files.
  EXPECT_EQ(result.out, vct_r_message + "cannot open 'tune/02 B.mml' for <w>\n");
  EXPECT_EQ(contents("tune/01 A.mml"),
            "#title \"A\"\r\n#timebase 48\r\n"
            "\r\n;===== FM part1 (chord:1) =====\r\nA C1 v88 l16 Q8 \r\nA t120o4c4\r\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce", "tune/", "tune/01 A.mml",
                                              "tune/02 B.mml/"}));
}

TEST_F(CommandLine, VoiceTableFileThatCannotBeOpenedEitherWay) {
  put_tune();
  // A directory in place of NAME.vct makes both the read and the write fail. Both failures are
  // only reported, and the conversion still ends with status 0.
  fs::create_directories(dir_ / "tune.vct");
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, vct_r_message + "cannot open 'tune.vct' for <w>\n");
  EXPECT_EQ(contents("tune/01 Intro.mml"), intro_mml);
}

TEST_F(CommandLine, ExistingMmlFilesAreOverwrittenAndOtherFilesLeftAlone) {
  put_tune();
  // The old file is longer, so it must be truncated: contents() compares the whole file, and any
  // leftover 'z' would fail the check. Files the run does not produce stay as they were.
  put("tune/01 Intro.mml", std::string(500, 'z'));
  put("tune/02 Other.mml", std::string("keep me"));
  put("tune/notes.txt", std::string("keep me too"));
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(contents("tune/01 Intro.mml"), intro_mml);
  EXPECT_EQ(contents("tune/02 Other.mml"), "keep me");
  EXPECT_EQ(contents("tune/notes.txt"), "keep me too");
}

TEST_F(CommandLine, ExplicitCurrentDirectoryInArgumentOne) {
  put_tune();
  // The message keeps the argument as given, "./tune", while the output directory is plain "tune".
  const ProgramResult result = run({"./tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "cannot open './tune.vct' for <r>\n");
  EXPECT_EQ(contents("tune/01 Intro.mml"), intro_mml);
  EXPECT_EQ(contents("tune.vct"), intro_vct);
}

TEST_F(CommandLine, DotInADirectoryNameIsNoExtension) {
  // The dot in "a.b" is not taken for an extension. The inputs are read from a.b/ and the output
  // goes to a.b/tune/, next to the music file.
  put_tune("a.b/tune");
  const ProgramResult result = run({"a.b/tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "cannot open 'a.b/tune.vct' for <r>\n");
  EXPECT_EQ(contents("a.b/tune/01 Intro.mml"), intro_mml);
  EXPECT_EQ(entries(), (std::set<std::string>{"a.b/", "a.b/tune.msc", "a.b/tune.vce",
                                              "a.b/tune.vct", "a.b/tune/",
                                              "a.b/tune/01 Intro.mml"}));
}

TEST_F(CommandLine, EmptyOutputDirectoryIsTheCurrentOne) {
  put_tune();
  // An empty second argument writes the MML files straight into the current directory. No
  // directory is made and no separator is put before their names.
  const ProgramResult result = run({"tune", ""});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, vct_r_message);
  EXPECT_EQ(contents("01 Intro.mml"), intro_mml);
  EXPECT_EQ(entries(),
            (std::set<std::string>{"tune.msc", "tune.vce", "tune.vct", "01 Intro.mml"}));
}

TEST_F(CommandLine, SlashInATitleStaysInsideTheOutputDirectory) {
  MusicFileBuilder file;
  // A song with no parts gives an MML file that holds only the two header lines.
  file.song("A/B");
  put("tune.msc", file.bytes());
  put("tune.vce", VoiceBankBuilder().bytes());
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, vct_r_message);
  // The "/" becomes "_" only in the file name, so no subdirectory is created. The #title line
  // keeps the slash.
  EXPECT_EQ(contents("tune/01 A_B.mml"), "#title \"A/B\"\r\n#timebase 48\r\n");
  EXPECT_EQ(entries(),
            (std::set<std::string>{"tune.msc", "tune.vce", "tune.vct", "tune/", "tune/01 A_B.mml"}));
}

TEST_F(CommandLine, BadHeaderFailsAndCreatesNothing) {
  MusicFileBuilder file;
  // The music file's header gets a wrong magic value.
  file.magic("MSC!");
  file.song("Intro").part().voice(0).note("c4", L4);
  put("tune.msc", file.bytes());
  put("tune.vce", VoiceBankBuilder().voice("Piano").bytes());
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 1);
  // The voice table message comes first, so the table is tried before the header is checked. The
  // header failure gives status 1 and leaves neither an output directory nor a voice table file.
  EXPECT_EQ(result.out, vct_r_message + "Illegual OSTREL music file header!\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce"}));
}

TEST_F(CommandLine, WarningsGoToStandardOutputWithPlainLineEnds) {
  MusicFileBuilder file;
  // part_count(2) declares two parts where only one is built, and song_count(2) declares two songs
  // where only one is. Each missing record costs a warning, not the run, which ends with status 0.
  file.song("A").part_count(2).part().note("c4", L4);
  file.song_count(2);
  put("tune.msc", file.bytes());
  put("tune.vce", VoiceBankBuilder().bytes());
  const ProgramResult result = run({"tune"});
  EXPECT_EQ(result.status, 0);
  // Each warning starts with "***", names the song in brackets and counts parts and songs from 1.
  EXPECT_EQ(result.out, vct_r_message + "*** missing part record in [A] part#2\n" +
                            "*** missing song record in song#2\n");
}
