/*
 * Runs one conversion on in-memory files and collects what it wrote. base_name gives the file
 * stem. convert_in_memory stores each given file under that stem in a MemoryEnvironment, runs
 * run_conversion on the .msc path, then gathers the .mml files written under the stem's directory
 * and, when no table was given, the .vct the run left.
 */
#include "web/bindings/web_conversion.hpp"

#include <algorithm>

#include "app/conversion_run.hpp"
#include "app/memory_environment.hpp"

namespace tonvert::web {

std::string base_name(std::string_view name) {
  std::string base(name);
  // For example, "a/b" becomes "a_b", so the inputs sit at the top level and the output directory
  // is "a_b/".
  std::replace(base.begin(), base.end(), '/', '_');
  return base.empty() ? "tune" : base;
}

WebRun convert_in_memory(std::string_view name, std::optional<Bytes> music_file,
                         std::optional<Bytes> voice_bank, std::optional<Bytes> voice_table_file,
                         bool faithful) {
  const std::string base = base_name(name);
  MemoryEnvironment environment;
  if (music_file) environment.files[base + ".msc"] = std::move(*music_file);
  if (voice_bank) environment.files[base + ".vce"] = std::move(*voice_bank);
  // This is recorded here because afterwards a .vct in the environment could be either the input
  // or one the run wrote.
  const bool table_given = voice_table_file.has_value();
  if (table_given) environment.files[base + ".vct"] = std::move(*voice_table_file);

  WebRun run;
  std::vector<std::string> arguments;
  if (faithful) arguments.push_back("--faithful");
  arguments.push_back(base + ".msc");
  run.status = run_conversion(arguments, environment);
  run.console = std::move(environment.console);

  // The files in the order the run wrote them, which is the songs' order.
  const std::string directory = base + "/";
  for (const std::string& path : environment.written) {
    if (path.starts_with(directory) && path.ends_with(".mml")) {
      // For example, "a_b/x.mml" is returned as "x.mml", and its bytes are moved out of the
      // environment.
      run.files.push_back({path.substr(directory.size()), std::move(environment.files[path])});
    }
  }
  if (!table_given) {
    const auto written = environment.files.find(base + ".vct");
    if (written != environment.files.end()) run.voice_table_file = std::move(written->second);
  }
  return run;
}

}  // namespace tonvert::web
