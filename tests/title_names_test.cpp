// Song titles decoded for file names (--title-encoding): the table of titles
// that the Windows check and the page's check read too, through the built
// programs; the option's errors; the rules around the system's conversion;
// and tonvert-dump's titles.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/conversion_run.hpp"
#include "app/dump/music_listing.hpp"
#include "app/memory_environment.hpp"
#include "app/title_decoder.hpp"
#include "formats/code_page_932.hpp"
#include "tests/support/program_directory.hpp"
#include "tests/support/title_table.hpp"

using namespace tonvert;
using namespace tonvert::build;
using tonvert::testing_support::ProgramDirectory;
using tonvert::testing_support::ProgramResult;
using tonvert::testing_support::title_table;
using tonvert::testing_support::TitleRow;
using tonvert::testing_support::two_digits;

namespace {

Bytes one_note_songs(const std::vector<std::string>& titles) {
  MusicFileBuilder file;
  for (const std::string& title : titles) file.song(title).part().note("c4", L4);
  return file.bytes();
}

std::vector<std::string> titles_of(const std::vector<TitleRow>& rows) {
  std::vector<std::string> titles;
  for (const TitleRow& row : rows) titles.push_back(row.title);
  return titles;
}

// The title in a file name by its bytes, as the POSIX program writes it.
std::string bytes_name(std::string title) {
  for (char& c : title) {
    if (c == '/') c = '_';
  }
  return title;
}

class TitleNames : public ProgramDirectory {
 protected:
  void put_titles(const std::vector<std::string>& titles) {
    put("tune.msc", one_note_songs(titles));
    put("tune.vce", VoiceBankBuilder().voice("Piano").bytes());
  }
};

}  // namespace

// Every title of the table through the program: with the option, named by
// its text where it decodes, by its bytes where it does not; without it, by
// its bytes. The MML text keeps the bytes either way.
TEST_F(TitleNames, TableOfTitlesThroughTheProgram) {
  const std::vector<TitleRow> rows = title_table();
  ASSERT_GE(rows.size(), 15u);
  put_titles(titles_of(rows));

  ProgramResult result = run({"--title-encoding", "cp932", "--midi", "tune", "decoded"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "cannot open 'tune.vct' for <r>\n");
  std::set<std::string> expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string base = "decoded/" + two_digits(static_cast<int>(i) + 1) + " " +
                             rows[i].cp932_name.value_or(bytes_name(rows[i].title));
    expected.insert(base + ".mml");
    expected.insert(base + ".mid");
    EXPECT_EQ(contents(base + ".mml").value_or("").substr(0, 10 + rows[i].title.size()),
              "#title \"" + rows[i].title + "\"\r")
        << rows[i].what;
  }
  std::set<std::string> written;
  for (const std::string& entry : entries()) {
    if (entry.starts_with("decoded/") && entry != "decoded/") written.insert(entry);
  }
  EXPECT_EQ(written, expected);

  result = run({"tune", "bytes"});
  EXPECT_EQ(result.status, 0);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name =
        "bytes/" + two_digits(static_cast<int>(i) + 1) + " " + bytes_name(rows[i].title) + ".mml";
    EXPECT_TRUE(contents(name)) << rows[i].what;
  }
}

// A bad option stops the run before anything is read or made.
TEST_F(TitleNames, BadEncodingIsAUsageError) {
  put_titles({"\x95\x5c"});
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--title-encoding=no-such-code", "tune"}, "tonvert: unknown title encoding 'no-such-code'\n"},
      {{"--title-encoding=CP932//IGNORE", "tune"}, "tonvert: unknown title encoding 'CP932//IGNORE'\n"},
      {{"--midi", "--title-encoding=", "tune"},
       "tonvert: --title-encoding needs an encoding name, as in --title-encoding=cp932\n"},
      {{"--title-encoding"}, "tonvert: --title-encoding needs an encoding name, as in --title-encoding=cp932\n"},
  };
  for (const auto& c : cases) {
    const ProgramResult result = run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.message;
    EXPECT_EQ(result.out, c.message);
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"tune.msc", "tune.vce"}));
}

TEST(TitleEncodingOption, TakesItsValueAfterAnEqualsSignOrAsTheNextArgument) {
  const CommandLine joined = split_options({"--title-encoding=EUC-JP", "--midi", "tune", "out"});
  EXPECT_EQ(joined.options.title_encoding, "EUC-JP");
  EXPECT_TRUE(joined.options.midi);
  EXPECT_EQ(joined.arguments, (std::vector<std::string>{"tune", "out"}));
  EXPECT_FALSE(joined.error);

  const CommandLine apart = split_options({"--midi", "--title-encoding", "cp932", "tune"});
  EXPECT_EQ(apart.options.title_encoding, "cp932");
  EXPECT_EQ(apart.arguments, (std::vector<std::string>{"tune"}));

  // An option of another name is the music file, as any argument that is
  // no option.
  const CommandLine other = split_options({"--title-encodings=cp932", "tune"});
  EXPECT_FALSE(other.options.title_encoding);
  EXPECT_EQ(other.arguments.front(), "--title-encodings=cp932");
}

namespace {

// A conversion that takes every byte sequence, and reads each byte as the
// character of its value (as Windows reads 0x80 in code page 932): the rules
// around the conversion alone decide.
class EveryByteDecoder final : public TitleDecoder {
 public:
  explicit EveryByteDecoder(bool code_page_932) : TitleDecoder(code_page_932) {}
  int conversions = 0;

 protected:
  std::optional<std::string> convert(std::string_view bytes) override {
    ++conversions;
    std::string text;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x80) {
        text += c;
      } else {
        text += static_cast<char>(0xC0 | byte >> 6);
        text += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return text;
  }
};

}  // namespace

TEST(TitleDecoding, RulesAroundTheSystemsConversion) {
  EveryByteDecoder code_page_932(true);
  // Plain ASCII is its own text, whatever the encoding; it is never converted.
  EXPECT_EQ(code_page_932.decode("A/B\x01"), "A/B\x01");
  EXPECT_EQ(code_page_932.conversions, 0);
  // Code page 932's single bytes that converters read each their own way
  // are refused before any conversion.
  for (const std::string title : {"\x82\xa0\x80", "\xa0", "\xfd", "\x82\xa0\xff", "\x82"}) {
    EXPECT_FALSE(code_page_932.decode(title)) << title;
  }
  EXPECT_EQ(code_page_932.conversions, 0);
  EXPECT_EQ(code_page_932.decode("\xb1"), "\xc2\xb1");
  // A control character in the text names the title by its bytes: here
  // U+0085, from 0x85 in another encoding.
  EveryByteDecoder other(false);
  EXPECT_FALSE(other.decode("A\x85"));
  EXPECT_EQ(other.decode("A\xa0"), "A\xc2\xa0");

  EXPECT_TRUE(names_code_page_932("CP932"));
  EXPECT_TRUE(names_code_page_932("Windows-31J"));
  EXPECT_FALSE(names_code_page_932("SHIFT_JIS"));
}

TEST(TitleDecoding, CodePage932Shape) {
  const struct {
    std::string bytes;
    bool shaped;
  } cases[] = {
      {"", true},
      {"Intro\x01\x7f", true},
      {"\x95\x5c\x83\x5c", true},       // 表ソ
      {"\xb1\xdf\xa1", true},           // half-width katakana
      {"\xf0\x40\xfc\xfc", true},       // user-defined area; an IBM extension's lead
      {"\x80", false},
      {"\xa0", false},
      {"\xfd", false},
      {"\xfe", false},
      {"\xff", false},
      {"\x82", false},                  // a lead byte at the end
      {"\x82\x3f", false},              // a trail byte too low
      {"\x82\x7f", false},
      {"\x82\xfd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(code_page_932_shaped(c.bytes), c.shaped) << c.bytes;
}

// The Windows rules in memory: a decoded name is joined as text, where a
// '\' of the title becomes '_' but the 0x5C of 表 and ソ is no '\' at all.
TEST(TitleNamesOnWindows, DecodedNamesKeepTheirCharactersWhole) {
  MemoryEnvironment env(windows_platform(&code_page_932_lead_byte));
  env.title_decoders = system_title_decoder;
  env.files["tune.msc"] = one_note_songs({"\x95\x5c\x83\x5c", "\x95\x5c\x5c", "A/B", "\xff\x5c"});
  env.files["tune.vce"] = VoiceBankBuilder().voice("Piano").bytes();
  EXPECT_EQ(run_conversion({"--title-encoding=cp932", "tune"}, env), 0);
  EXPECT_EQ(env.written,
            (std::vector<std::string>{"tune\\01 表ソ.mml", "tune\\02 表_.mml", "tune\\03 A_B.mml",
                                      "tune\\04 \xff_.mml", "tune.vct"}));
}

TEST(TitleNamesInMemory, UnknownEncodingWithoutDecodersStopsTheRun) {
  MemoryEnvironment env;
  env.files["tune.msc"] = one_note_songs({"Intro"});
  env.files["tune.vce"] = VoiceBankBuilder().voice("Piano").bytes();
  EXPECT_EQ(run_conversion({"--title-encoding=cp932", "tune"}, env), 1);
  EXPECT_EQ(env.console, "tonvert: unknown title encoding 'cp932'\n");
  EXPECT_TRUE(env.written.empty());
  EXPECT_TRUE(env.directories.empty());
}

// tonvert-dump shows each title as its text, the MML file as tonvert names
// it with the option, and a title that does not decode as its bytes with
// them in hex after it.
TEST(TitleNamesInTheListing, TitlesShownDecoded) {
  MusicFileBuilder file;
  file.song("\x95\x5c/\x83\x5c").part().note("c4", L4);
  file.song("\xff\x80").part().note("c4", L4);
  const auto titles = system_title_decoder("cp932");
  ASSERT_TRUE(titles);
  const std::string listing = music_listing(ByteView(file.bytes()), std::nullopt, titles.get());
  std::string heads;
  for (std::size_t at = 0; (at = listing.find("title ", at)) != std::string::npos; ++at) {
    heads += listing.substr(at, listing.find('\n', listing.find('\n', at) + 1) - at + 1);
  }
  EXPECT_EQ(heads,
            "title \"表/ソ\"\n"
            "  MML file \"01 表_ソ.mml\"\n"
            "title \"\xff\x80\" (does not decode: ff 80)\n"
            "  MML file \"02 \xff\x80.mml\"\n");
}
