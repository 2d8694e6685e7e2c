// A song's timeline as the page and Node receive it from the open
// collection (session.hpp), which makes it from the song's record and the
// voice table as it stands, as `tonvert --midi` does for its MIDI file.
//
// The timeline travels as one row of 32-bit words (a typed array in
// JavaScript, which a worker can hand over without a copy). Ticks are
// unsigned; every other word is signed.
//
//   header   format (1), flags (bit 0: the timeline was cut; bit 1: the
//            MML positions follow the parts), end (ticks),
//            title size T, tempo count M, part count P
//   T words  the title's bytes, one a word
//   M rows   tick, tempo (quarter notes per minute)
//   P parts  letter (its character code), number (from 1), type (the
//            PartType's value: 0 FM, 1 PSG, 2 NOISE), chord value, end
//            (ticks), note count N, mark count K, then
//     N rows start, length, sounding (ticks), pitch (MIDI numbering; may
//            lie outside 0 to 127), velocity, voice (voice number, -1 before
//            the part's first voice change), chord (0 or 1)
//     K rows tick, kind, value, value2, kind the MarkKind's value (named
//            by mark_kind_names, mml/timeline.hpp)
// With the MML positions (mml_positions.hpp), after the parts:
//   P parts  written count W, bar count B, piece count Q, then
//     W rows text start, text end (byte offsets in the MML file), bar
//     B rows text start, text end
//     Q rows tick, length (ticks), written (TimelinePart::pieces)
//   R        warning count, then R rows: part number (0 for the song),
//            text offset, written (-1: none)
#pragma once

#include <cstdint>
#include <vector>

#include "mml/timeline.hpp"
#include "web/bindings/mml_positions.hpp"

namespace tonvert::web {

inline constexpr std::int32_t timeline_data_format = 1;
inline constexpr std::size_t timeline_data_header = 6;
inline constexpr std::size_t timeline_data_part_head = 7;
inline constexpr std::size_t timeline_data_note_row = 7;
inline constexpr std::size_t timeline_data_mark_row = 4;
inline constexpr std::int32_t timeline_data_cut = 1;
inline constexpr std::int32_t timeline_data_positions = 2;

// The timeline as a row of words, laid out as above; with the MML
// positions when given.
std::vector<std::int32_t> timeline_data(const Timeline& timeline, const SongPositions* positions = nullptr);

}  // namespace tonvert::web
