// The walk over a song's parts and each part's events, in file order: the
// one place that decides what the MML text of a song says. It keeps the part
// state (line and bar layout, octave, articulation, ties, note shift, key
// signature and measure accidentals, repeats and blocks, voice and volume)
// and gives each decision to its consumer as a command (mml/commands.hpp).
// The MML text, the timeline and the dump's listing are its consumers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/music_file.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/control_events.hpp"
#include "mml/key_signature.hpp"
#include "mml/note_length.hpp"
#include "mml/part_state.hpp"

namespace tonvert {

// The first pitch byte of the first note event at or after `position`, or
// the rest byte when the stream ends first. Steps over control events only.
inline std::uint8_t look_ahead(ByteView events, std::size_t position) {
  for (; events.holds(position, 2); position += 2) {
    if (is_note_kind(events.u8(position))) return events.u8(position + 1);
  }
  return rest_pitch;
}

// Whether the note event at `at` (the next event at `next`) is tied to the
// next note: slurred, and the next note's first pitch byte is its own.
inline bool tied_to_next(ByteView events, std::size_t at, std::size_t next) {
  return articulation(events.u8(at)) == 1 && events.u8(at + 1) == look_ahead(events, next);
}

// The pitch bytes of the note event at `at` that are written as letters:
// those before the first rest byte, at most the chord size. A note that a
// tie leads into writes none: it is written as a rest.
inline int letter_pitches(ByteView events, std::size_t at, int chord_size) {
  int count = 0;
  while (count < chord_size && events.u8(at + 1 + static_cast<std::size_t>(count)) != rest_pitch) {
    ++count;
  }
  return count;
}

namespace walk {

// The note path is one loop with its steps inlined into it, as a function
// called once would be; templates do not get that by default.
#define TONVERT_WALK_STEP [[gnu::always_inline]] inline

// Runs before every event: the pending line start or bar separator (which a
// bar mark takes the place of), and a due "k-20".
template <class Out>
TONVERT_WALK_STEP void event_prologue(std::uint8_t kind, PartState& state, Out& out) {
  if (state.line_start_pending) {
    if (kind != kind_bar_mark) out.line_start();
    state.line_start_pending = false;
    state.bars_on_line = 0;
    state.bar_separator_pending = false;
  } else if (state.bar_separator_pending) {
    if (kind != kind_bar_mark) out.bar_separator();
    state.bar_separator_pending = false;
  }
  if (state.note_shift == NoteShift::closing && kind != kind_note_shift) {
    out.note_shift_off();
    state.note_shift = NoteShift::idle;
  }
}

template <class Out>
TONVERT_WALK_STEP void octave_step(int target, PartState& state, Out& out) {
  if (state.written_octave == target) return;
  if (state.written_octave != no_octave && target == state.written_octave - 1) {
    out.octave_down();
  } else if (state.written_octave != no_octave && target == state.written_octave + 1) {
    out.octave_up();
  } else {
    out.octave(target);
  }
  state.written_octave = target;
}

template <class Out>
TONVERT_WALK_STEP void note(ByteView events, std::size_t at, std::size_t next, const PartInfo& info,
          PartState& state, SongState& song, Out& out) {
  const std::uint8_t kind = events.u8(at);
  const std::uint8_t first = events.u8(at + 1);
  const int articulation_code = articulation(kind);

  if (state.note_shift == NoteShift::armed) state.note_shift = NoteShift::closing;
  if (song.tempo == 0) {
    out.default_tempo();
    song.tempo = 120;
  }

  if (first != rest_pitch) {
    octave_step(state.voice->octave_offset + octave(first) + state.octave_shift, state, out);
  }

  const bool tied = tied_to_next(events, at, next);
  if (!tied & !state.tie_pending & (articulation_code != state.written_articulation)) {
    state.written_articulation = articulation_code;
    out.gate(state.gate_table[static_cast<std::size_t>(articulation_code)]);
  }

  out.note_text();
  const auto letters =
      static_cast<std::size_t>(state.tie_pending ? 0 : letter_pitches(events, at, info.chord_size));
  if (letters == 0) out.rest(state.tie_pending);
  for (std::size_t i = 0; i < letters; ++i) {
    const std::uint8_t pitch = events.u8(at + 1 + i);
    const std::uint8_t fixed = natural_fix(pitch, state.key_signature);
    if (fixed != pitch) out.fix_natural(pitch);
    out.letter(pitch, resolve_accidental(fixed, state.measure_accidentals));
    if (i + 1 < letters) out.chord_join();
  }
  state.tie_pending = tied;

  const int ticks = note_ticks(kind, state.bar_length);
  out.length(kind, state.bar_length, ticks);
  if (tied) out.tie();

  // Bar accounting: a full bar counts on the line, drops its extra ticks,
  // clears the measure accidentals and sets up " | " or, after eight bars
  // not ending in a tie, a new line.
  state.ticks_in_bar += ticks;
  if (state.ticks_in_bar >= state.bar_length) {
    ++state.bars_on_line;
    if (state.bars_on_line >= 8 && !state.tie_pending) {
      state.bars_on_line = 0;
      state.line_start_pending = true;
    }
    state.ticks_in_bar = 0;
    clear_measure(state.measure_accidentals);
    state.bar_separator_pending = true;
  }
}

#undef TONVERT_WALK_STEP

}  // namespace walk

// Walks one part record: its header, then its events up to the end event
// or the end of the stream, then its last line end.
template <class Out>
void walk_part(const PartRecord& part, int part_index, std::size_t record_start,
               std::string_view title, const Collection& collection, SongState& song, Out& out) {
  const PartInfo info{static_cast<char>(static_cast<unsigned char>('A' + part_index)),
                      part_index + 1,
                      part.chord_size(),
                      part.note_event_size(),
                      title,
                      part.events(),
                      record_start};
  out.part_header(part, info);

  PartState state;
  state.voice = &collection.voices[0];

  const ByteView events = info.events;
  std::size_t at = 0;
  while (at < events.size()) {
    const std::uint8_t kind = events.u8(at);
    const std::size_t size = is_note_kind(kind) ? info.note_size : 2;
    if (!events.holds(at, size)) {
      out.cut_event(at);
      at = events.size();
      break;
    }
    const std::size_t next = at + size;
    out.event_begin(at, size);
    walk::event_prologue(kind, state, out);
    if (is_note_kind(kind)) {
      walk::note(events, at, next, info, state, song, out);
    } else if (kind == kind_note_shift) {
      if (state.note_shift == NoteShift::idle) out.note_shift_on();
      state.note_shift = NoteShift::armed;
    } else if (kind == kind_key_signature) {
      state.key_command = key_command_of(events.u8(at + 1));
      ++state.keys_written;
      out.key(state.key_command);
      set_key_signature_of_event(events.u8(at + 1), state.key_signature);
    } else if (kind != kind_end && kind != kind_no_effect_1 && kind != kind_no_effect_13) {
      walk_control_event(kind, events.u8(at + 1), next, info, state, collection, song, out);
    }
    out.event_end();
    at = next;
    if (kind == kind_end) break;
  }

  if constexpr (Out::lists_unrendered) {
    while (at < events.size()) {
      const std::size_t size = is_note_kind(events.u8(at)) ? info.note_size : 2;
      if (!events.holds(at, size)) {
        out.unrendered_cut_event(at);
        break;
      }
      out.unrendered_event(at, size);
      at += size;
    }
  }
  out.part_end();
}

// Walks a song record: its header, then each part record in file order, as
// far as the chain of part records holds.
template <class Out>
void walk_song(const SongRecord& song, const Collection& collection, SongState& state, Out& out) {
  const std::string_view title = song.title();
  out.song_header(title);
  std::size_t start = song_head_size;
  for (int index = 0; index < song.part_count(); ++index) {
    const RecordAt record = record_at(song.bytes(), start, part_head_size);
    if (record.fault == RecordFault::missing) {
      out.part_fault(PartFault::missing, index, start);
      return;
    }
    if (record.fault == RecordFault::bad_size) {
      out.part_fault(PartFault::bad_size, index, start);
      return;
    }
    if (record.fault == RecordFault::cut) out.part_fault(PartFault::cut, index, start);
    walk_part(PartRecord(record.bytes), index, start, title, collection, state, out);
    start = record.next;
  }
  out.parts_end(start);
}

}  // namespace tonvert
