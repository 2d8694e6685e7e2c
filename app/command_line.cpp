/*
 * Splits the options that stand before the music file from the rest of the command line, and
 * answers the command lines that name no music file. split_options walks the arguments from the
 * front, setting RunOptions fields until the first argument that is no option it knows.
 * answer_command_line looks at argument 1 alone, through command_line_request, and prints the
 * banner, the guide or the version with an exit status, or returns none to let the conversion go
 * on. The help text is the two-line banner, with the platform's line end, followed by the fixed
 * guide.
 */
#include "app/command_line.hpp"

#include "app/version.hpp"

namespace tonvert {
namespace {

// The leading newline leaves a blank line after the banner's last line end; the guide's own lines
// end in plain '\n' whatever line end the banner uses.
constexpr std::string_view guide =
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
    "See man tonvert.\n";

}  // namespace

CommandLine split_options(const std::vector<std::string>& arguments) {
  constexpr std::string_view title_encoding = "--title-encoding";
  CommandLine line;
  std::size_t at = 0;
  for (; at < arguments.size(); ++at) {
    const std::string_view argument = arguments[at];
    if (argument == "--midi") {
      line.options.midi = true;
    } else if (argument == "--faithful") {
      line.options.faithful = true;
    } else if (argument.starts_with(title_encoding) &&
               (argument.size() == title_encoding.size() || argument[title_encoding.size()] == '=')) {
      // Reached for "--title-encoding" exactly or "--title-encoding=..."; any other word starting
      // the same way, such as "--title-encodings", falls to the break and becomes the music file.
      std::string name;
      if (argument.size() > title_encoding.size()) {
        // The +1 skips the '=': "--title-encoding=cp932" gives "cp932", and "--title-encoding="
        // gives an empty name.
        name = argument.substr(title_encoding.size() + 1);
      } else if (at + 1 < arguments.size()) {
        // The separate form takes the next argument whatever it is, so "--title-encoding --midi"
        // names the encoding "--midi"; as the last argument the name stays empty.
        name = arguments[++at];
      }
      // The error is set but the loop goes on, and the empty name is still stored in
      // title_encoding.
      if (name.empty()) {
        line.error = "tonvert: --title-encoding needs an encoding name, as in --title-encoding=cp932\n";
      }
      line.options.title_encoding = std::move(name);
    } else {
      // The first argument that is no option ends the loop, so options after the music file stay
      // among the arguments.
      break;
    }
  }
  // at is the music file's index, or the size when every argument was an option, which leaves
  // arguments empty.
  line.arguments.assign(arguments.begin() + static_cast<long>(at), arguments.end());
  return line;
}

CommandLineRequest command_line_request(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return CommandLineRequest::usage;
  // Only argument 1 is looked at, so "x.msc --help" asks for a conversion.
  if (arguments[0] == "--help" || arguments[0] == "-h") return CommandLineRequest::help;
  if (arguments[0] == "--version") return CommandLineRequest::version;
  return CommandLineRequest::convert;
}

std::string usage_banner(std::string_view line_end) {
  std::string banner = "tonvert: converts an OSTREL music file into MML files, one per song";
  banner += line_end;
  banner += "usage: tonvert [--midi] <OSTREL music file(AAA.msc)> [MML files path]";
  banner += line_end;
  return banner;
}

std::string help_text(std::string_view banner_line_end) {
  return usage_banner(banner_line_end).append(guide);
}

std::string version_text() { return "tonvert " TONVERT_VERSION "\n"; }

std::optional<int> answer_command_line(const std::vector<std::string>& arguments,
                                       Environment& environment) {
  const std::string_view line_end = environment.platform().message_line_end;
  switch (command_line_request(arguments)) {
    case CommandLineRequest::convert:
      return std::nullopt;
    case CommandLineRequest::usage:
      environment.print(usage_banner(line_end));
      return 1;
    case CommandLineRequest::help:
      environment.print(help_text(line_end));
      return 0;
    case CommandLineRequest::version:
      environment.print(version_text());
      return 0;
  }
  // Reached only for a value that is none of the four enumerators.
  return std::nullopt;
}

}  // namespace tonvert
