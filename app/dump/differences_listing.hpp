// Where the MML of a song plays another note than the music file holds:
// what "tonvert-dump --differences" prints. The file's notes are those the
// text of "tonvert --faithful" plays; both timelines come from the walk.
#pragma once

#include <optional>
#include <string>

#include "app/title_decoder.hpp"
#include "formats/byte_view.hpp"
#include "mml/timeline.hpp"

namespace tonvert {

// The places of one song, a line each, then its count:
//   <song> <part> <bar>:<beat>[+<ticks>] pass <n>: <what>[, <what>...]
//   # song <n> "<title>": <k> places
// where <what> is "pitch F#4 instead of F4", "gate Q6 instead of Q8",
// "volume v100 instead of v88", "voice 2 instead of 3" (as the voice table
// file numbers them), or a tie: "tie: D4 lasts 96 ticks instead of 48",
// "tie: D4 is not played" (the note before goes on, or a rest stands
// there), "tie: D4 is played, where the note before is held". `played` is
// the song's standard timeline, `held` what the file holds, both with
// details. A song whose loops play more than a timeline holds is not
// compared. With a title decoder, the title is
// shown as its text where it decodes. Returns the number of places.
int differences_listing(const Timeline& played, const Timeline& held, int song_number, std::string& out,
                        TitleDecoder* titles = nullptr);

// The places of every song of a music file, or of one song, with the voice
// bank and the voice table file, when there are, applied as the converter
// applies them; and a last line "# total: <k> places in <s> of <n> songs".
// None when the file has no music file header or holds no song of that
// number.
std::optional<std::string> music_differences_listing(ByteView music, std::optional<ByteView> voice_bank,
                                                      std::optional<ByteView> voice_table_file,
                                                      std::optional<int> song_number,
                                                      TitleDecoder* titles = nullptr);

}  // namespace tonvert
