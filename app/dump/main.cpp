// tonvert-dump <OSTREL music file(AAA.msc)>: lists the file's songs, parts
// and events with what each one means, to see why the converter writes what
// it writes. The voice bank beside the music file names the voices.
// tonvert-dump <voice table file(AAA.vct)>: lists the file's lines as the
// converter reads them.
// tonvert-dump --timeline <OSTREL music file(AAA.msc)> [song]: lists the
// notes that each song's MML plays, one per line.
// tonvert-dump --differences <OSTREL music file(AAA.msc)> [song]: lists
// where the MML plays another note than the music file holds.
// --title-encoding=NAME before either shows the titles decoded from NAME.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dump/differences_listing.hpp"
#include "app/dump/music_listing.hpp"
#include "app/dump/timeline_listing.hpp"
#include "app/dump/voice_table_listing.hpp"
#include "app/file_names.hpp"
#include "app/version.hpp"

namespace {

// Printed to standard error when the arguments fit none of the forms.
constexpr std::string_view usage =
    "usage: tonvert-dump [--title-encoding=NAME] <OSTREL music file(AAA.msc)>\n"
    "       tonvert-dump <voice table file(AAA.vct)>\n"
    "       tonvert-dump [--title-encoding=NAME] --timeline <OSTREL music file(AAA.msc)> [song]\n"
    "       tonvert-dump [--title-encoding=NAME] --differences <OSTREL music file(AAA.msc)> [song]\n";

constexpr std::string_view help =
    "tonvert-dump: lists the songs, parts and events of an OSTREL music file,\n"
    "or the lines of a voice table file as tonvert reads them\n"
    "\n"
    "usage: tonvert-dump [--title-encoding=NAME] <OSTREL music file(AAA.msc)>\n"
    "       tonvert-dump <voice table file(AAA.vct)>\n"
    "       tonvert-dump [--title-encoding=NAME] --timeline <OSTREL music file(AAA.msc)> [song]\n"
    "       tonvert-dump [--title-encoding=NAME] --differences <OSTREL music file(AAA.msc)> [song]\n"
    "       tonvert-dump --help | --version\n"
    "\n"
    "The music file is found as tonvert finds it: \".msc\" is added when the last\n"
    "path component holds no '.'; the voice bank (.vce) beside it, when there is\n"
    "one, names the voices. Lines marked \"***\" are faults of the file that\n"
    "tonvert warns about. A file whose name ends in \".vct\" is read as a voice\n"
    "table file: each line with the voice it sets, or \"skipped\" and why.\n"
    "\n"
    "--timeline lists what the MML of each song (or of the one song numbered)\n"
    "plays, as \"tonvert --midi\" writes it, one note per line:\n"
    "  song part bar:beat tick note length sounding velocity voice [chord]\n"
    "and \"*\" in place of the note for tempo, key, time, voice and other marks.\n"
    "The voice table file beside the music file is applied, as tonvert applies\n"
    "it. The listing goes to standard output.\n"
    "\n"
    "--differences lists where the MML of each song (or of the one song\n"
    "numbered) plays another note than the music file holds, which\n"
    "\"tonvert --faithful\" plays, one place per line:\n"
    "  song part bar:beat pass n: what\n"
    "with what as \"pitch F#4 instead of F4\", \"gate Q6 instead of Q8\",\n"
    "\"volume v100 instead of v88\", \"voice 2 instead of 3\" or a tie; then a\n"
    "count per song and the totals.\n"
    "\n"
    "--title-encoding=NAME (cp932, or another iconv name; on Windows a code page)\n"
    "shows each title decoded from NAME, in UTF-8, and the MML file names that\n"
    "tonvert gives with the same option; a title that does not decode is shown as\n"
    "its bytes, in hex after it.\n";

// Reads a whole file's bytes; none for a directory, a file that cannot be opened or a read error.
// The error_code overload keeps is_directory from throwing, so a path it cannot check is simply
// opened.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // Only a hard read error counts; reaching the end of the file does not.
  if (in.bad()) return std::nullopt;
  return bytes;
}

// A name ending in ".vct", in any case.
bool is_voice_table_file(std::string_view path) {
  // A name shorter than four characters cannot end in ".vct".
  if (path.size() < 4) return false;
  const std::string_view end = path.substr(path.size() - 4);
  constexpr std::string_view extension = ".vct";
  for (std::size_t i = 0; i < 4; ++i) {
    // Compared lowercased, so "SONG.VCT" and "a.Vct" are voice table files too.
    if (std::tolower(static_cast<unsigned char>(end[i])) != extension[i]) return false;
  }
  return true;
}

// tonvert-dump --timeline|--differences <music file> [song]
int list_timeline(const std::vector<std::string_view>& arguments, tonvert::TitleDecoder* titles) {
  std::optional<int> song;
  // Three arguments mean a song number after the music file; more than three fail the count check
  // below.
  if (arguments.size() == 3) {
    int number = 0;
    const std::string_view text = arguments[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars must take the whole text and give at least 1, so "3x", "0", "-2" and "" are
    // refused.
    if (error != std::errc() || end != text.data() + text.size() || number < 1) {
      std::cerr << "tonvert-dump: '" << text << "' is no song number\n";
      return 1;
    }
    song = number;
  }
  if (arguments.size() < 2 || arguments.size() > 3) {
    std::cerr << usage;
    return 1;
  }
  // The music file path is found as tonvert finds it, and the voice bank and voice table paths
  // follow from it.
  const tonvert::RunPaths paths = tonvert::derive_paths(arguments[1], std::nullopt);
  const auto music = read_whole_file(paths.music_file);
  if (!music) {
    std::cerr << "tonvert-dump: cannot open '" << paths.music_file << "'\n";
    return 1;
  }
  // A missing voice bank or voice table file is no error; each stays none and is passed on as
  // such.
  const auto bank = read_whole_file(paths.voice_bank);
  const auto table = read_whole_file(paths.voice_table_file);
  const auto view = [](const auto& file) {
    return file ? std::optional<tonvert::ByteView>(tonvert::ByteView(*file)) : std::nullopt;
  };
  // Any first argument but "--differences" here is "--timeline", as main lets only those two
  // through.
  const auto listing =
      arguments[0] == "--differences"
          ? tonvert::music_differences_listing(tonvert::ByteView(*music), view(bank), view(table), song, titles)
          : tonvert::music_timeline_listing(tonvert::ByteView(*music), view(bank), view(table), song, titles);
  // None means no music file header or no song of that number; the message picks by whether a song
  // was asked for.
  if (!listing) {
    std::cerr << "tonvert-dump: '" << paths.music_file << "' "
              << (song ? "has no song " + std::to_string(*song) : std::string("is no music file"))
              << "\n";
    return 1;
  }
  std::cout << *listing;
  std::cout.flush();
  // Exit status 1 when writing to standard output failed.
  return std::cout ? 0 : 1;
}

}  // namespace

// Takes "--title-encoding=NAME" or "--title-encoding NAME" from the front of
// the arguments. False, having said why, when the option has no name or the
// system knows no such encoding.
bool take_title_encoding(std::vector<std::string_view>& arguments,
                         std::unique_ptr<tonvert::TitleDecoder>& titles) {
  constexpr std::string_view option = "--title-encoding";
  // Loops, so several of these options in a row are each taken and the last one's decoder is kept.
  while (!arguments.empty() && arguments[0].starts_with(option) &&
         (arguments[0].size() == option.size() || arguments[0][option.size()] == '=')) {
    // min keeps substr in range for the bare option, which gives an empty name there.
    std::string_view name = arguments[0].substr(std::min(arguments[0].size(), option.size() + 1));
    std::size_t used = 1;
    // The bare option takes the next argument as its name; with none after it the name stays empty
    // and is refused.
    if (arguments[0].size() == option.size() && arguments.size() > 1) {
      name = arguments[1];
      used = 2;
    }
    if (name.empty()) {
      std::cerr << "tonvert-dump: --title-encoding needs an encoding name, as in --title-encoding=cp932\n";
      return false;
    }
    titles = tonvert::system_title_decoder(name);
    if (!titles) {
      std::cerr << "tonvert-dump: unknown title encoding '" << name << "'\n";
      return false;
    }
    // Removes the option, and its separate name when it had one, so the remaining checks see what
    // follows.
    arguments.erase(arguments.begin(), arguments.begin() + static_cast<long>(used));
  }
  return true;
}

int main(int argc, char** argv) {
  // With argc 0 no program name is skipped and the list is empty.
  std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::unique_ptr<tonvert::TitleDecoder> titles;
  if (!take_title_encoding(arguments, titles)) return 1;
  // --help and --version count only as the sole argument left after any title encoding.
  if (arguments.size() == 1 && arguments[0] == "--help") {
    std::cout << help;
    return 0;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << "tonvert-dump " TONVERT_VERSION "\n";
    return 0;
  }
  if (!arguments.empty() && (arguments[0] == "--timeline" || arguments[0] == "--differences")) {
    return list_timeline(arguments, titles.get());
  }
  // A lone "-" passes as a file name; any other leading '-' is an unknown option, and any count
  // but one prints just the usage.
  if (arguments.size() != 1 || (arguments[0].starts_with("-") && arguments[0] != "-")) {
    if (arguments.size() == 1) std::cerr << "tonvert-dump: unknown option '" << arguments[0] << "'\n";
    std::cerr << usage;
    return 1;
  }

  // Checked before paths are derived, so a ".vct" name is read as given and the title decoder
  // plays no part.
  if (is_voice_table_file(arguments[0])) {
    const auto table = read_whole_file(std::string(arguments[0]));
    if (!table) {
      std::cerr << "tonvert-dump: cannot open '" << arguments[0] << "'\n";
      return 1;
    }
    // The bytes are handed on as text unchanged.
    std::cout << tonvert::voice_table_listing(
        std::string_view(reinterpret_cast<const char*>(table->data()), table->size()));
    std::cout.flush();
    return std::cout ? 0 : 1;
  }

  // Derived as tonvert derives it, so a name with no '.' in its last component gets ".msc" added.
  const tonvert::RunPaths paths = tonvert::derive_paths(arguments[0], std::nullopt);
  const auto music = read_whole_file(paths.music_file);
  if (!music) {
    std::cerr << "tonvert-dump: cannot open '" << paths.music_file << "'\n";
    return 1;
  }
  // Without a voice bank beside the music file the listing goes on with no voice names.
  const auto bank_bytes = read_whole_file(paths.voice_bank);
  std::optional<tonvert::VoiceBank> bank;
  if (bank_bytes) bank = tonvert::VoiceBank(tonvert::ByteView(*bank_bytes));

  std::cout << tonvert::music_listing(tonvert::ByteView(*music), bank, titles.get());
  std::cout.flush();
  return std::cout ? 0 : 1;
}
