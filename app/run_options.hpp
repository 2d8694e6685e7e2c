// What the options before the music file ask of a conversion run. Without
// any, a run writes the MML files and the voice table file alone.
#pragma once

#include <optional>
#include <string>

namespace tonvert {

struct RunOptions {
  // A MIDI file beside each MML file ("--midi"), made from the same walk.
  bool midi = false;
  // MML that plays what the music file holds where repeats play their
  // bodies again or leave them at ":" ("--faithful"); the console, the
  // statuses and the voice table file stay those of a run without it.
  bool faithful = false;
  // The encoding of the song titles ("--title-encoding=cp932"): each song's
  // files are named by its title decoded from it, where the title's bytes
  // are valid in it. None: by the title's bytes.
  std::optional<std::string> title_encoding;
};

}  // namespace tonvert
