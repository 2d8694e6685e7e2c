// The command line: the options before the music file, and the command
// lines that ask the converter about itself instead of naming a music file:
// none (the usage banner), "--help" or "-h" (the banner and a short guide),
// "--version". Those are looked for in argument 1 alone; a music file named
// like one of them is reached as "./--help".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.hpp"
#include "app/run_options.hpp"

namespace tonvert {

// The options that stand before the music file, in any order, and the
// arguments from the music file on. The first argument that is no option
// ends the options: it is the music file, whatever it looks like. An option
// with a value takes it after '=' or as the next argument:
// "--title-encoding=cp932" or "--title-encoding cp932".
struct CommandLine {
  RunOptions options;
  std::vector<std::string> arguments;
  // What is wrong with the options (a line for the console), or none.
  std::optional<std::string> error;
};

CommandLine split_options(const std::vector<std::string>& arguments);

enum class CommandLineRequest { convert, usage, help, version };

CommandLineRequest command_line_request(const std::vector<std::string>& arguments);

// The two banner lines, each ending in `line_end`.
std::string usage_banner(std::string_view line_end);

// The banner, then the guide: the files read and written, the voice table
// file's three steps, and where to read more.
std::string help_text(std::string_view banner_line_end);

// "tonvert X.Y.Z\n".
std::string version_text();

// Answers a request that names no music file and returns its exit status:
// 1 for the usage banner, 0 for the help and version texts. None when the
// arguments ask for a conversion.
std::optional<int> answer_command_line(const std::vector<std::string>& arguments,
                                       Environment& environment);

}  // namespace tonvert
