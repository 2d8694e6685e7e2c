// The control events that the part walk hands over: time signatures, bar
// marks, tempo, octave shifts, voice changes, gate times, LFO switches,
// volume, portamento, loop starts and loop ends. Each applies its state
// changes and gives its commands to the consumer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/byte_view.hpp"
#include "formats/music_file.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/faithful.hpp"
#include "mml/part_state.hpp"
#include "mml/warning.hpp"

namespace tonvert {

inline constexpr std::array<int, 8> volume_table = {32, 48, 64, 76, 88, 100, 112, 127};

// Whether a loop start with this parameter is written: always, unless it is
// a guarded one (0x40 or 0x80), which needs its loop end ahead in the part
// before any other bar mark than a plain repeat break and before another
// loop start of its own.
bool loop_start_found(std::uint8_t parameter, ByteView events, std::size_t from,
                      std::size_t note_size);

// The label of an octave shift value, as the MML comment, the MIDI text
// event and the listings show it: "-15ma", "-8va", "oct0", "+8va", "+15ma"
// for -2 to 2, and beyond them "oct" and the signed value ("oct+3",
// "oct-5").
std::string octave_shift_label(int shift);

// Whether the event at `to` comes inside the bracket whose "[" was written
// just before `from`: no "]" that the events between write closes that
// bracket first. The events between write their brackets as bar marks and
// loop events do, from the repeat depth and block flag after that "[".
bool inside_bracket(ByteView events, std::size_t from, std::size_t to, int repeat_depth,
                    bool block_open, std::size_t note_size);

// The volume level plus the volume offset, limited to 0..7.
int volume_clamp(int level, int offset);

// The value a volume command writes.
inline int volume_value(int level, int offset) {
  return volume_table[static_cast<std::size_t>(volume_clamp(level, offset))];
}

// Parameter 0 is 4/4; a denominator code 0, which the encoding has no
// denominator for, is read as code 1.
constexpr cmd::TimeSignature time_signature_of(std::uint8_t parameter) {
  if (parameter == 0) return {4, 4};
  const int code = (parameter & 7) == 0 ? 1 : parameter & 7;
  return {(parameter >> 3) + 1, 1 << (code - 1)};
}

// The entry of a voice number beyond the voice table: no text, no offsets.
inline const VoiceEntry no_voice_entry{};

namespace control {

// After a written repeat or block close the next event starts a line.
inline void close_bracket(PartState& state) {
  state.line_start_pending = true;
  state.ticks_in_bar = 0;
  clear_measure(state.measure_accidentals);
  state.written_octave = no_octave;
}

// "[" of a repeat open, block open or loop start; the event after it is at
// `next`. The repeat depth and block flag are those after it.
template <WalkMode mode, class Out>
void write_bracket_open(std::size_t next, PartState& state, Out& out) {
  if constexpr (mode == WalkMode::faithful) {
    FaithfulState& f = *state.faithful;
    const auto inside = [&](std::size_t to) {
      return inside_bracket(f.events, next, to, state.repeat_depth, state.block_open, f.note_size);
    };
    faithful::before_bracket_open(next, f, inside, out);
  }
  out(cmd::BracketOpen{});
  state.written_octave = no_octave;
  state.open_brackets->push_back({state.key_command, state.keys_written});
  if constexpr (mode == WalkMode::faithful) faithful::after_bracket_open(*state.faithful);
}

// ":" of a repeat break: the break of the innermost open bracket when it
// has none yet.
template <WalkMode mode, class Out>
void write_repeat_break(PartState& state, Out& out) {
  out(cmd::RepeatBreak{});
  if (!state.open_brackets->empty() && !state.open_brackets->back().has_break) {
    state.open_brackets->back().has_break = true;
    if constexpr (mode == WalkMode::faithful) faithful::at_break(*state.faithful);
  }
}

// "]" or "]%d" of a repeat close, block close or loop end, which closes the
// innermost open bracket, if any. A key signature written inside that
// bracket would otherwise carry over into its next pass and, after a ":"
// on the last pass, be missing behind the "]": so the key command in force
// at its "[" stands before the "]", and the one in force now after it.
// Returns whether the closed bracket has a break.
template <WalkMode mode, class Out>
bool write_bracket_close(int count, PartState& state, Out& out) {
  if (state.open_brackets->empty()) {
    out(cmd::BracketClose{count});
    return false;
  }
  const OpenBracket closed = state.open_brackets->back();
  state.open_brackets->pop_back();
  const bool key_inside = closed.keys_at_open != state.keys_written;
  if (key_inside) out(cmd::Key{closed.key_at_open});
  if constexpr (mode == WalkMode::faithful) {
    faithful::before_bracket_close(count == 0 ? 2 : count, *state.faithful, out);
  }
  out(cmd::BracketClose{count});
  if (key_inside) out(cmd::Key{state.key_command});
  if constexpr (mode == WalkMode::faithful) {
    faithful::after_bracket_close(state.gate_table[static_cast<std::size_t>(state.written_articulation)],
                                  state.tie_pending, *state.faithful, out);
  }
  return closed.has_break;
}

template <WalkMode mode, class Out>
void bar_mark(std::uint8_t parameter, [[maybe_unused]] std::size_t next, PartState& state, Out& out) {
  switch (parameter & 15) {
    case 2:  // repeat close
      if (state.repeat_depth == 0) return;
      --state.repeat_depth;
      if (state.written_articulation != 0 || state.gate_table[0] != 8) {
        state.written_articulation = 0;
        state.gate_table[0] = 8;
        out(cmd::RepeatCloseGate{});
        if constexpr (mode == WalkMode::faithful) faithful::wrote_gate(*state.faithful, 8, 8);
      }
      write_bracket_close<mode>((parameter >> 4) != 0 ? (parameter >> 4) + 2 : 0, state, out);
      close_bracket(state);
      return;
    case 5:  // block close
      if (!state.block_open) return;
      state.block_open = false;
      write_bracket_close<mode>(0, state, out);
      close_bracket(state);
      return;
    case 8:  // block open
      if (state.block_open) return;
      state.block_open = true;
      write_bracket_open<mode>(next, state, out);
      return;
    case 9:  // repeat break
      write_repeat_break<mode>(state, out);
      return;
    case 12:  // repeat open
      ++state.repeat_depth;
      write_bracket_open<mode>(next, state, out);
      return;
    default:
      return;
  }
}

template <WalkMode mode, class Out>
void voice_change(int n, PartState& state, const Collection& collection, SongState& song,
                  Out& out) {
  const int old_offset = state.voice->volume_offset;
  const bool in_table = n < voice_table_size;
  state.voice = in_table ? &collection.voices[static_cast<std::size_t>(n)] : &no_voice_entry;
  out(cmd::Voice{n, *state.voice});
  if constexpr (mode == WalkMode::faithful) faithful::wrote_voice(*state.faithful, n, *state.voice);
  if (in_table) song.voices.set(static_cast<std::size_t>(n));
  if (state.voice->volume_offset != old_offset) {
    const int value = volume_value(state.volume_level, state.voice->volume_offset);
    out(cmd::Volume{value});
    if constexpr (mode == WalkMode::faithful) faithful::wrote_volume(*state.faithful, value);
  }
}

}  // namespace control

// One control event of kind 3 to 10, 12, 14 or 15. `next` is the position of
// the event after it. Out of line: control events are rare beside notes, and
// the walk's loop stays small without them.
template <WalkMode mode, class Out>
[[gnu::noinline]] void walk_control_event(std::uint8_t kind, std::uint8_t parameter, std::size_t next,
                        const PartInfo& part, PartState& state, const Collection& collection,
                        SongState& song, Out& out) {
  switch (kind) {
    case kind_time_signature: {
      const cmd::TimeSignature signature = time_signature_of(parameter);
      out(signature);
      state.bar_length = signature.numerator * (192 / signature.denominator);
      return;
    }
    case kind_bar_mark:
      control::bar_mark<mode>(parameter, next, state, out);
      return;
    case kind_tempo:
      out(cmd::Tempo{parameter});
      if constexpr (mode == WalkMode::faithful) faithful::wrote_tempo(*state.faithful, parameter);
      if (song.tempo == 0) song.tempo = parameter;
      return;
    case kind_octave_shift:
      state.octave_shift = static_cast<std::int8_t>(parameter);
      out(cmd::OctaveShift{state.octave_shift});
      return;
    case kind_voice_change:
      control::voice_change<mode>(parameter, state, collection, song, out);
      return;
    case kind_gate_time:
      out(cmd::GateTime{parameter + 1});
      state.gate_table[0] = parameter + 1;
      if constexpr (mode == WalkMode::faithful) {
        faithful::wrote_gate(*state.faithful, parameter + 1,
                             state.gate_table[static_cast<std::size_t>(state.written_articulation)]);
      }
      return;
    case kind_lfo_switch:
      out(cmd::Lfo{parameter != 0});
      return;
    case kind_volume: {
      state.volume_level = parameter;
      const int value = volume_value(state.volume_level, state.voice->volume_offset);
      out(cmd::Volume{value});
      if constexpr (mode == WalkMode::faithful) faithful::wrote_volume(*state.faithful, value);
      return;
    }
    case kind_portamento:
      out(cmd::Portamento{});
      return;
    case kind_loop_start:
      if (loop_start_found(parameter, part.events, next, part.note_size)) {
        control::write_bracket_open<mode>(next, state, out);
      } else {
        out(Warning{.kind = WarningKind::skip_loop_start, .part = part.number, .at = next - 2});
      }
      return;
    case kind_loop_end:
      // After a loop that the last pass leaves at ":", the octave written
      // inside the body after the ":" is not the one the MML plays.
      if (control::write_bracket_close<mode>((parameter & 0x3F) + 1, state, out)) {
        state.written_octave = no_octave;
      }
      return;
    default:
      return;
  }
}

}  // namespace tonvert
