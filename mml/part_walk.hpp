// The walk over a song's parts and each part's events, in file order: the
// one place that decides what the MML text of a song says. It keeps the part
// state (line and bar layout, octave, articulation, ties, note shift, key
// signature and measure accidentals, repeats and blocks, voice and volume)
// and gives each decision to its consumer as a command (mml/commands.hpp),
// one call each: out(command).
// The MML text, the timeline and the dump's listing are its consumers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/music_file.hpp"
#include "mml/branch_free.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/control_events.hpp"
#include "mml/faithful.hpp"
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

// What stands between a note and the next note event.
struct Crossing {
  bool any = false;  // a repeat break or close, a block close or a loop end: a ":" or "]", maybe
  std::size_t next_note = 0;  // where the next note event starts (the end of the stream: none)
};

// The same as tied_to_next, and the crossing between the two notes.
inline bool tied_across(ByteView events, std::size_t at, std::size_t next, Crossing& crossing) {
  if (articulation(events.u8(at)) != 1) return false;
  std::size_t position = next;
  for (; events.holds(position, 2); position += 2) {
    const std::uint8_t kind = events.u8(position);
    if (is_note_kind(kind)) {
      crossing.next_note = position;
      return events.u8(at + 1) == events.u8(position + 1);
    }
    const int code = events.u8(position + 1) & 15;
    crossing.any |= kind == kind_loop_end || (kind == kind_bar_mark && (code == 2 || code == 5 || code == 9));
  }
  crossing.next_note = position;
  return events.u8(at + 1) == rest_pitch;
}

// The pitch bytes of the note event at `at` that are written as letters:
// those before the first rest byte, at most the chord size. A note that a
// tie leads into writes none: it is written as a rest.
inline int letter_pitches(ByteView events, std::size_t at, int chord_size) {
  const bool first = events.u8(at + 1) != rest_pitch;
  if (chord_size == 1) return first;
  const bool second = first & (events.u8(at + 2) != rest_pitch);
  const bool third = second & (events.u8(at + 3) != rest_pitch);
  return first + second + third;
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
    if (kind != kind_bar_mark) out(cmd::LineStart{});
    state.line_start_pending = false;
    state.bars_on_line = 0;
    state.bar_separator_pending = false;
  } else if (state.bar_separator_pending) {
    if (kind != kind_bar_mark) out(cmd::BarSeparator{});
    state.bar_separator_pending = false;
  }
  if (state.note_shift == NoteShift::closing && kind != kind_note_shift) {
    out(cmd::NoteShiftOff{});
    state.note_shift = NoteShift::idle;
  }
}

// The octave form of a note in `target` after `written`: looked up, not
// branched on, because whether the octave changes follows the melody and
// no branch predictor foresees it. no_octave lies so far below every
// octave that the step from it is never 0 or 1.
inline constexpr std::array<cmd::OctaveForm, 4> octave_forms_by_step = {
    cmd::OctaveForm::down, cmd::OctaveForm::same, cmd::OctaveForm::up, cmd::OctaveForm::absolute};
constexpr cmd::OctaveForm octave_form(int written, int target) {
  // target - written + 1: 0 one below, 1 the same, 2 one above.
  const unsigned step = static_cast<unsigned>(target) - static_cast<unsigned>(written) + 1u;
  return octave_forms_by_step[step < 3u ? step : 3u];
}

// A pitch byte written as a letter: the natural fix against the key, with
// its warning, then the accidental that holds in the bar. One that is not
// `written` counts as a letter without an accidental.
template <class Out>
TONVERT_WALK_STEP cmd::NoteLetter accidental_step(std::uint8_t pitch, bool written, const PartInfo& info,
                                                  PartState& state, Out& out) {
  const std::size_t letter = letter_index(pitch);
  const int own = written ? accidental(pitch) : 0;
  const int fixed = natural_fix(letter, own, state.contradicted_accidentals);
  if (fixed != own) [[unlikely]] {
    out(Warning{.kind = WarningKind::fix_natural, .part = info.number, .pitch = pitch});
  }
  return {static_cast<std::uint8_t>(letter),
          static_cast<std::uint8_t>(resolve_accidental(letter, fixed, state.measure_accidentals))};
}

// With --faithful, a note's letters where they are not the standard text's:
// the walk's accidental step for the letters it writes in file order, but
// written as the plan says, a held note as "r" and a tied-to note as its
// letters (marked as the bar's accidentals stand, which it leaves as they
// are). Returns the notes the letters sound.
template <class Out>
[[gnu::noinline]] HeldNotes faithful_letters(const NotePlan& plan, ByteView events, std::size_t at,
                                             const PartInfo& info, PartState& state, cmd::Note& note, Out& out) {
  const int file_letters = state.tie_pending ? 0 : letter_pitches(events, at, info.chord_size);
  for (int i = 0; i < file_letters; ++i) {
    const auto index = static_cast<std::size_t>(i);
    note.letters[index] = accidental_step(events.u8(at + 1 + index), true, info, state, out);
  }
  HeldNotes notes;
  if (plan.as_rest) {
    note.letter_count = 0;
    note.tie_continuation = plan.held;
    return notes;
  }
  const int letters = letter_pitches(events, at, info.chord_size);
  for (int i = file_letters; i < letters; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const std::uint8_t pitch = events.u8(at + 1 + index);
    const std::size_t letter = letter_index(pitch);
    const int fixed = natural_fix(letter, accidental(pitch), state.contradicted_accidentals);
    note.letters[index] = {static_cast<std::uint8_t>(letter),
                           static_cast<std::uint8_t>(peek_accidental(letter, fixed, state.measure_accidentals))};
  }
  for (int i = 0; i < letters; ++i) {
    const auto index = static_cast<std::size_t>(i);
    notes.pitches[index] = faithful::sounded_pitch(note.letters[index], note.octave, state.contradicted_accidentals);
  }
  note.letter_count = letters;
  note.tie_continuation = false;
  notes.count = static_cast<std::uint8_t>(letters);
  return notes;
}

// How much a note needs with --faithful beyond the standard text. Most
// notes need nothing: on the way through the text in file order, the
// standard text plays them as the file holds them.
enum class NoteCare {
  none,     // the standard text's (and so every note of the standard walk)
  tied_to,  // a tied-to note after a "&": its own Q
  slurred,  // a slurred note, not tied to: the notes it may hold, and a "&" that waits
  opens,    // the first note of a body, held by none and holding none: noted as such
  careful,  // a note that needs attention (FaithfulState::attention): all of mml/faithful.hpp
};

// The steps of a note event, with what `care` adds; a note that needs no
// care only keeps the reader's Q and tempo up.
template <WalkMode mode, NoteCare care, class Out>
TONVERT_WALK_STEP void note_steps(ByteView events, std::size_t at, std::size_t next, const PartInfo& info,
          PartState& state, SongState& song, Out& out) {
  constexpr bool faithful = mode == WalkMode::faithful;
  constexpr bool careful = care == NoteCare::careful;
  const std::uint8_t kind = events.u8(at);
  const std::uint8_t first = events.u8(at + 1);
  const int articulation_code = articulation(kind);

  [[maybe_unused]] NotePlan plan{};
  if constexpr (careful) {
    plan = faithful::plan_note(first, *state.faithful, out);
  } else if constexpr (care == NoteCare::tied_to) {
    plan = {true, true, false};
  } else if constexpr (care == NoteCare::slurred) {
    plan = {false, first == rest_pitch, false};
  } else if constexpr (care == NoteCare::opens) {
    plan = {false, first == rest_pitch, true};
  }

  if (state.note_shift == NoteShift::armed) state.note_shift = NoteShift::closing;
  if (song.tempo == 0) {
    out(cmd::DefaultTempo{});
    if constexpr (faithful) faithful::wrote_tempo(*state.faithful, 120);
    song.tempo = 120;
  }

  // The note's decisions are values that the consumer spells as one piece.
  // Those that follow the melody note by note, whether the octave changes
  // and whether a Q value is due, are looked up or chosen without a branch:
  // a branch on them is mispredicted about as often as the music changes
  // (docs/performance.md has the measurements).
  cmd::Note note{};

  // A rest writes no octave and leaves the written one.
  const bool sounds = first != rest_pitch;
  note.octave = state.voice->octave_offset + octave(first) + state.octave_shift;
  note.octave_form = sounds ? octave_form(state.written_octave, note.octave) : cmd::OctaveForm::same;
  state.written_octave = sounds ? note.octave : state.written_octave;

  [[maybe_unused]] Crossing crossing;
  bool tied;
  if constexpr (careful || care == NoteCare::slurred) {
    tied = tied_across(events, at, next, crossing);
  } else {
    tied = tied_to_next(events, at, next);
  }
  const bool gate_due = !tied & !state.tie_pending & (articulation_code != state.written_articulation);
  note.q = choose(gate_due, state.gate_table[static_cast<std::size_t>(articulation_code)], 0);
  state.written_articulation = choose(gate_due, articulation_code, state.written_articulation);
  if constexpr (faithful) {
    faithful::wrote_note_gate(*state.faithful, gate_due, note.q);
    // A tied-to note cuts with its own Q; a slurred note whose "&" waits
    // may be played without it, with its own Q. A note that wrote its
    // articulation's Q just now needs none again.
    if (care == NoteCare::careful || care == NoteCare::tied_to || (tied && crossing.any)) {
      const int q = faithful::note_gate(plan, first, tied && !crossing.any,
                                        state.gate_table[static_cast<std::size_t>(articulation_code)],
                                        state.gate_table[static_cast<std::size_t>(state.written_articulation)],
                                        *state.faithful);
      if (q != 0) note.q = q;
    }
  }

  [[maybe_unused]] HeldNotes written;
  // With --faithful the text differs from the standard one where a held
  // note is "r" and the standard one has letters, or the other way round.
  if (careful && plan.as_rest != (state.tie_pending || first == rest_pitch)) {
    if constexpr (careful) written = faithful_letters(plan, events, at, info, state, note, out);
  } else {
    note.tie_continuation = state.tie_pending;
    note.letter_count = state.tie_pending ? 0 : letter_pitches(events, at, info.chord_size);
    // The first pitch byte goes through the accidental step whether it is
    // written or not; one that is not counts as a letter without an
    // accidental, which changes nothing.
    note.letters[0] = accidental_step(first, note.letter_count != 0, info, state, out);
    for (std::size_t i = 1; i < static_cast<std::size_t>(note.letter_count); ++i) {
      note.letters[i] = accidental_step(events.u8(at + 1 + i), true, info, state, out);
    }
    if constexpr (careful || care == NoteCare::slurred || care == NoteCare::opens) {
      bool pitches = care != NoteCare::careful;
      if constexpr (careful) pitches = faithful::needs_pitches(plan, articulation_code, *state.faithful);
      written.count = static_cast<std::uint8_t>(note.letter_count);
      for (std::size_t i = 0; pitches && i < static_cast<std::size_t>(note.letter_count); ++i) {
        written.pitches[i] = faithful::sounded_pitch(note.letters[i], note.octave, state.contradicted_accidentals);
      }
    }
  }
  state.tie_pending = tied;

  note.kind = kind;
  note.bar_length = state.bar_length;
  note.ticks = note_ticks(kind, state.bar_length);
  // With --faithful, a "&" across a ":" or "]" waits: the brackets put it
  // where each way needs it.
  note.tied = faithful ? tied && !crossing.any : tied;
  out(note);
  if constexpr (careful) {
    faithful::note_played(plan, first, articulation_code, written, tied, crossing, *state.faithful, out);
  } else if constexpr (care == NoteCare::tied_to) {
    faithful::plain_tie_played(*state.faithful);
  } else if constexpr (care == NoteCare::slurred) {
    faithful::slurred_note_played(first, written, tied, crossing, *state.faithful);
  } else if constexpr (care == NoteCare::opens) {
    faithful::opening_note_played(first, written, *state.faithful);
  }

  // Bar accounting: a full bar counts on the line, drops its extra ticks,
  // clears the measure accidentals and sets up " | " or, after eight bars
  // not ending in a tie, a new line.
  state.ticks_in_bar += note.ticks;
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

// With --faithful, a note that needs care, out of the walk's loop: most
// notes need none, and the loop stays that of the standard walk.
template <NoteCare care, class Out>
[[gnu::noinline]] void faithful_note(ByteView events, std::size_t at, std::size_t next, const PartInfo& info,
                                     PartState& state, SongState& song, Out& out) {
  note_steps<WalkMode::faithful, care>(events, at, next, info, state, song, out);
}

template <WalkMode mode, class Out>
TONVERT_WALK_STEP void note(ByteView events, std::size_t at, std::size_t next, const PartInfo& info,
          PartState& state, SongState& song, Out& out) {
  if constexpr (mode == WalkMode::faithful) {
    const bool slurred = articulation(events.u8(at)) == 1;
    const FaithfulState& f = *state.faithful;
    if (f.attention || (slurred && state.tie_pending)) {
      if (faithful::only_opens_body(f) && !slurred && !state.tie_pending) {
        faithful_note<NoteCare::opens>(events, at, next, info, state, song, out);
      } else {
        faithful_note<NoteCare::careful>(events, at, next, info, state, song, out);
      }
      return;
    }
    if (slurred) {
      faithful_note<NoteCare::slurred>(events, at, next, info, state, song, out);
      return;
    }
    if (state.tie_pending) {
      faithful_note<NoteCare::tied_to>(events, at, next, info, state, song, out);
      return;
    }
  }
  note_steps<mode, NoteCare::none>(events, at, next, info, state, song, out);
}

#undef TONVERT_WALK_STEP

}  // namespace walk

// What the walk of a song keeps for each of its parts in turn, cleared at
// every part start: its storage serves all the song's parts.
struct PartStacks {
  std::vector<OpenBracket> open_brackets;
  FaithfulState faithful;  // used with WalkMode::faithful
};

// The events of a part up to its end event or the end of its stream, with
// the part's chord size a constant: a part holds chords or it does not, and
// the note path of each kind is compiled for it. Returns where it stopped.
template <WalkMode mode, int chord_size, class Out>
[[gnu::always_inline]] inline std::size_t walk_events(const PartInfo& part_info, const Collection& collection,
                                                      SongState& song, PartState& state, Out& out) {
  constexpr std::size_t note_size = chord_size == 1 ? 2 : 4;
  const PartInfo info{part_info.letter, part_info.number, chord_size, note_size, part_info.events,
                      part_info.record_start};
  const ByteView events = info.events;
  std::size_t at = 0;
  while (at < events.size()) {
    const std::uint8_t kind = events.u8(at);
    const std::size_t size = is_note_kind(kind) ? note_size : 2;
    if (!events.holds(at, size)) {
      out(Warning{.kind = WarningKind::cut_event, .part = info.number, .at = at});
      return events.size();
    }
    const std::size_t next = at + size;
    out(cmd::EventBegin{at, size});
    walk::event_prologue(kind, state, out);
    if (is_note_kind(kind)) {
      walk::note<mode>(events, at, next, info, state, song, out);
    } else if (kind == kind_note_shift) {
      if (state.note_shift == NoteShift::idle) out(cmd::NoteShiftOn{});
      state.note_shift = NoteShift::armed;
    } else if (kind == kind_key_signature) {
      state.key_command = key_command_of(events.u8(at + 1));
      ++state.keys_written;
      out(cmd::Key{state.key_command});
      state.contradicted_accidentals = contradicted_accidentals_of_event(events.u8(at + 1));
    } else if (kind != kind_end && kind != kind_no_effect_1 && kind != kind_no_effect_13) {
      walk_control_event<mode>(kind, events.u8(at + 1), next, info, state, collection, song, out);
    }
    out(cmd::EventEnd{});
    at = next;
    if (kind == kind_end) break;
  }
  return at;
}

// Walks one part record: its header, then its events up to the end event
// or the end of the stream, then its last line end.
template <WalkMode mode, class Out>
void walk_part(const PartRecord& part, int part_index, std::size_t record_start,
               const Collection& collection, SongState& song, PartStacks& stacks, Out& out) {
  const PartInfo info{static_cast<char>(static_cast<unsigned char>('A' + part_index)),
                      part_index + 1,
                      part.chord_size(),
                      part.note_event_size(),
                      part.events(),
                      record_start};
  out(cmd::PartHeader{part, info});

  PartState state;
  state.voice = &collection.voices[0];
  stacks.open_brackets.clear();
  state.open_brackets = &stacks.open_brackets;
  if constexpr (mode == WalkMode::faithful) {
    stacks.faithful.start_part(info.events, info.note_size);
    state.faithful = &stacks.faithful;
  }

  const ByteView events = info.events;
  std::size_t at = info.chord_size == 1 ? walk_events<mode, 1>(info, collection, song, state, out)
                                        : walk_events<mode, 3>(info, collection, song, state, out);

  if constexpr (lists_unrendered<Out>()) {
    while (at < events.size()) {
      const std::size_t size = is_note_kind(events.u8(at)) ? info.note_size : 2;
      if (!events.holds(at, size)) {
        out(cmd::UnrenderedCutEvent{at});
        break;
      }
      out(cmd::UnrenderedEvent{at, size});
      at += size;
    }
  }
  out(cmd::PartEnd{});
}

// Walks a song record: its header, then each part record in file order, as
// far as the chain of part records holds.
template <WalkMode mode = WalkMode::standard, class Out>
void walk_song(const SongRecord& song, const Collection& collection, SongState& state, Out& out) {
  out(cmd::SongHeader{song.title()});
  PartStacks stacks;
  std::size_t start = song_head_size;
  for (int index = 0; index < song.part_count(); ++index) {
    const RecordAt record = record_at(song.bytes(), start, part_head_size);
    if (record.fault != RecordFault::none) {
      const WarningKind kind = record.fault == RecordFault::missing ? WarningKind::missing_part_record
                               : record.fault == RecordFault::cut   ? WarningKind::part_record_cut
                                                                    : WarningKind::bad_part_record_size;
      out(Warning{.kind = kind, .part = index + 1, .at = start});
      if (record.fault != RecordFault::cut) return;
    }
    walk_part<mode>(PartRecord(record.bytes), index, start, collection, state, stacks, out);
    start = record.next;
  }
  out(cmd::PartsEnd{start});
}

}  // namespace tonvert
