// What the options before the music file ask of a conversion run. Without
// any, a run writes the MML files and the voice table file alone.
#pragma once

namespace tonvert {

struct RunOptions {
  // A MIDI file beside each MML file ("--midi"), made from the same walk.
  bool midi = false;
  // MML that plays what the music file holds where repeats play their
  // bodies again or leave them at ":" ("--faithful"); the console, the
  // statuses and the voice table file stay those of a run without it.
  bool faithful = false;
};

}  // namespace tonvert
