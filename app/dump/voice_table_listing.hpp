// A voice table file (.vct) listed line by line as the converter reads it:
// for each line the voice it sets, the voice text in quotes, the octave and
// volume offsets, and the fields it ignores; for a line the converter passes
// over, "skipped" and why. Hints point at lines that seem to separate their
// fields with spaces or end their voice text in something that looks like an
// option, and notes at lines that override an earlier line for the same
// voice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tonvert {

// One line of the file and its part of the listing: "line N: ..." and the
// hints and notes under it, each ending in "\n".
struct ListedLine {
  std::string_view line;  // the line as read, without its LF
  bool skipped = false;   // the reader passes it over
  int remarks = 0;        // the hints and notes under it
  std::string listing;
};

struct VoiceTableListing {
  std::string summary;  // "voice table file: N lines, S skipped, V voices set\n"
  std::vector<ListedLine> lines;
};

// The listing line by line, for a reader that shows it beside the file.
VoiceTableListing list_voice_table_file(std::string_view file);

// The listing of a voice table file's bytes, lines ending in "\n": the
// summary, then every line's part.
std::string voice_table_listing(std::string_view file);

}  // namespace tonvert
