// One conversion run of the command line, from its arguments to the exit
// status, over the run's phases (app/run_phases.hpp): the opening (load the
// music file and the voice bank, read the voice table file when there is
// one, check the header), then the output directory, one MML file per song
// (and with --midi a MIDI file), and the voice table file when none was
// read.
#pragma once

#include <string>
#include <vector>

#include "app/environment.hpp"

namespace tonvert {

// arguments: the command line after the program's name. Returns the exit
// status: 0 when the run reaches its end, 1 when it stops early.
int run_conversion(const std::vector<std::string>& arguments, Environment& environment);

}  // namespace tonvert
