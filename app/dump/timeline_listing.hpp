// The timeline of each song as a text, one note per line, in the order in
// which the MML plays them: what "tonvert-dump --timeline" prints, and what
// a test or a diff reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/title_decoder.hpp"
#include "formats/byte_view.hpp"
#include "mml/timeline.hpp"

namespace tonvert {

// One song's lines: "# song N \"title\": ..." and a line per note or mark.
//   <song> <part> <bar>:<beat>[+<ticks>] <tick> <note> <length> <sounding> <velocity> <voice>[ chord]
//   <song> <part> <bar>:<beat>[+<ticks>] <tick> * <mark>
// The part is its letter ("-" for the song's tempo changes), the note its
// name with sharps and octave ("C4" is 60, "A#3"), the voice its listed
// number ("-" before the part's first voice change). Bars and beats follow
// the part's time signatures (part 1's for tempo changes), each change
// starting a bar.
// With a title decoder, the title is shown as its text where it decodes.
std::string timeline_listing(const Timeline& timeline, int song_number, TitleDecoder* titles = nullptr);

// The lines of every song of a music file, or of one song, with the voice
// bank and the voice table file, when there are, applied as the converter
// applies them. None when the file has no music file header or holds no
// song of that number. With a title decoder, titles are shown as their text
// where they decode.
std::optional<std::string> music_timeline_listing(ByteView music, std::optional<ByteView> voice_bank,
                                                  std::optional<ByteView> voice_table_file,
                                                  std::optional<int> song_number,
                                                  TitleDecoder* titles = nullptr);

// "C4", "A#3", "C-1": the name of a MIDI pitch.
std::string pitch_name(int pitch);

// A song title in double quotes, with '"', '\\' and control bytes escaped.
std::string quoted(std::string_view text);

// Bars and beats by a part's time signature marks, each change starting a
// bar at its tick: "5:1", "5:2+12".
class BarClock {
 public:
  explicit BarClock(const std::vector<TimelineMark>* marks);
  std::string at(std::uint32_t tick) const;

 private:
  std::vector<TimelineMark> changes_;
};

}  // namespace tonvert
