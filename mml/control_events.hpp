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
#include "mml/part_state.hpp"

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

template <class Out>
void bar_mark(std::uint8_t parameter, PartState& state, Out& out) {
  switch (parameter & 15) {
    case 2:  // repeat close
      if (state.repeat_depth == 0) return;
      --state.repeat_depth;
      if (state.written_articulation != 0 || state.gate_table[0] != 8) {
        state.written_articulation = 0;
        state.gate_table[0] = 8;
        out(cmd::RepeatCloseGate{});
      }
      out(cmd::BracketClose{(parameter >> 4) != 0 ? (parameter >> 4) + 2 : 0});
      close_bracket(state);
      return;
    case 5:  // block close
      if (!state.block_open) return;
      state.block_open = false;
      out(cmd::BracketClose{0});
      close_bracket(state);
      return;
    case 8:  // block open
      if (state.block_open) return;
      state.block_open = true;
      out(cmd::BracketOpen{});
      state.written_octave = no_octave;
      return;
    case 9:  // repeat break
      out(cmd::RepeatBreak{});
      return;
    case 12:  // repeat open
      out(cmd::BracketOpen{});
      state.written_octave = no_octave;
      ++state.repeat_depth;
      return;
    default:
      return;
  }
}

template <class Out>
void voice_change(int n, PartState& state, const Collection& collection, SongState& song,
                  Out& out) {
  const int old_offset = state.voice->volume_offset;
  const bool in_table = n < voice_table_size;
  state.voice = in_table ? &collection.voices[static_cast<std::size_t>(n)] : &no_voice_entry;
  out(cmd::Voice{n, *state.voice});
  if (in_table) song.voices.set(static_cast<std::size_t>(n));
  if (state.voice->volume_offset != old_offset) {
    out(cmd::Volume{volume_value(state.volume_level, state.voice->volume_offset)});
  }
}

}  // namespace control

// One control event of kind 3 to 10, 12, 14 or 15. `next` is the position of
// the event after it. Out of line: control events are rare beside notes, and
// the walk's loop stays small without them.
template <class Out>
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
      control::bar_mark(parameter, state, out);
      return;
    case kind_tempo:
      out(cmd::Tempo{parameter});
      if (song.tempo == 0) song.tempo = parameter;
      return;
    case kind_octave_shift:
      state.octave_shift = static_cast<std::int8_t>(parameter);
      out(cmd::OctaveShift{state.octave_shift});
      return;
    case kind_voice_change:
      control::voice_change(parameter, state, collection, song, out);
      return;
    case kind_gate_time:
      out(cmd::GateTime{parameter + 1});
      state.gate_table[0] = parameter + 1;
      return;
    case kind_lfo_switch:
      out(cmd::Lfo{parameter != 0});
      return;
    case kind_volume:
      state.volume_level = parameter;
      out(cmd::Volume{volume_value(state.volume_level, state.voice->volume_offset)});
      return;
    case kind_portamento:
      out(cmd::Portamento{});
      return;
    case kind_loop_start:
      if (loop_start_found(parameter, part.events, next, part.note_size)) {
        out(cmd::BracketOpen{});
        state.written_octave = no_octave;
      } else {
        out(Warning{.kind = WarningKind::skip_loop_start, .part = part.number, .at = next - 2});
      }
      return;
    case kind_loop_end:
      out(cmd::BracketClose{(parameter & 0x3F) + 1});
      return;
    default:
      return;
  }
}

}  // namespace tonvert
