/*
 * Builds the octave shift label, clamps the volume level, and runs two forward scans over a part's
 * event stream that decide how brackets are written. Both scans step two bytes over a control
 * event and note_size bytes over a note event, and both stop once fewer than two bytes remain.
 */
#include "mml/control_events.hpp"

#include <string_view>

namespace tonvert {

std::string octave_shift_label(int shift) {
  static constexpr std::array<std::string_view, 5> labels = {"-15ma", "-8va", "oct0", "+8va", "+15ma"};
  // For example, shift -1 gives index 1, "-8va"; shift 3 gives "oct+3"; and -5 gives "oct-5",
  // where to_string supplies the minus sign.
  if (shift >= -2 && shift <= 2) return std::string(labels[static_cast<std::size_t>(shift + 2)]);
  return (shift > 0 ? "oct+" : "oct") + std::to_string(shift);
}

int volume_clamp(int level, int offset) {
  const int sum = level + offset;
  // For example, level 6 with offset 3 sums to 9 and becomes 7; a sum of -2 becomes 0.
  return sum < 0 ? 0 : sum > 7 ? 7 : sum;
}

bool loop_start_found(std::uint8_t parameter, ByteView events, std::size_t from,
                      std::size_t note_size) {
  if (parameter != 0x40 && parameter != 0x80) return true;
  for (std::size_t at = from; events.holds(at, 2);) {
    const std::uint8_t kind = events.u8(at);
    const std::uint8_t next_byte = events.u8(at + 1);
    // Only the top three bits of a loop end's parameter are compared with the guard.
    if (kind == kind_bar_mark && next_byte != 9) return false;
    if (kind == kind_loop_start && next_byte == parameter) return false;
    if (kind == kind_loop_end && (next_byte & 0xE0) == parameter) return true;
    at += is_note_kind(kind) ? note_size : 2;
  }
  // When the stream runs out before the matching loop end, the loop start is not written.
  return false;
}

bool inside_bracket(ByteView events, std::size_t from, std::size_t to, int repeat_depth,
                    bool block_open, std::size_t note_size) {
  int level = 0;  // brackets opened after that "[" and still open
  for (std::size_t at = from; at < to && events.holds(at, 2);) {
    const std::uint8_t kind = events.u8(at);
    const std::uint8_t parameter = events.u8(at + 1);
    bool opens = false;
    bool closes = false;
    if (kind == kind_bar_mark) {
      switch (parameter & 15) {
        case 2:
          closes = repeat_depth > 0;
          if (closes) --repeat_depth;
          break;
        case 5:
          closes = block_open;
          block_open = false;
          break;
        case 8:
          opens = !block_open;
          block_open = true;
          break;
        case 12:
          opens = true;
          ++repeat_depth;
          break;
        default:
          break;
      }
    } else if (kind == kind_loop_start) {
      opens = loop_start_found(parameter, events, at + 2, note_size);
    } else if (kind == kind_loop_end) {
      closes = true;
    } else if (kind == kind_end) {
      return false;  // the walk ends before it
    }
    // Because of the post-decrement, a close at level 0 is one that closes the bracket opened
    // before `from`, so `to` lies outside it.
    if (closes && level-- == 0) return false;
    if (opens) ++level;
    at += is_note_kind(kind) ? note_size : 2;
  }
  // Reaching `to`, or the end of the stream, with that bracket still open counts as inside.
  return true;
}

}  // namespace tonvert
