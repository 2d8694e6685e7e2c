// --faithful: MML that plays what the music file holds, note for note.
//
// The walk decides every value in file order. The MML reader plays the text
// in played order: "[" ... "]n" again and again, leaving the last pass at
// ":". So it comes to the start of a body after the body's end, and behind a
// "]" from a ":", holding what it read last there: the Q, volume, tempo and
// voice, and a "&". --faithful keeps what the reader holds at each place of
// the text the same on every way there, so that the text written in file
// order plays in played order:
// - Before a "]" of a bracket that plays again, after a ":" that keeps it
//   from the last pass (one is written when the bracket has none), the Q,
//   volume, tempo and voice that the reader held at its "[" are written
//   again, and a "&" when the body's last note is held into its first one.
//   The reader leaves the last pass at that ":" holding what the body's
//   end holds.
// - Behind a "]" whose last pass leaves at ":", the reader holds what it
//   held at the ":": the tempo in force in the file is written again at
//   once, and every note that sounds writes the Q, volume and voice it
//   needs where the reader holds another (which also mends a gate time
//   followed by a note of another articulation, and the Q of a tied-to
//   note, in file order).
// - Ties follow the played order: a slurred note is held into the next note
//   event played when that event's first pitch byte is its own. A tie whose
//   tied-to note lies behind a ":" or "]" writes its "&" where each way to
//   that note needs it; a tied-to note that is the first of a body is
//   written as its letters, so that it is held after "&" on one pass and
//   played on another. Where one text cannot do both (its letters sound
//   other pitches than the held note's; or a ":" before the body's first
//   note sends the last pass on to a note that the same "&" must not
//   reach), the walk says so (unwritable_tie).
// - The key command and the octave are written again where a bracket needs
//   them in every run (part_walk.hpp, control_events.hpp).
// A part that has written no tempo, or no voice, before a "[" has nothing to
// write again for it: its passes after the first start with the body's
// last one.
//
// Nothing of the file-order state changes: the console, the voice table file
// and every decision of the walk are those of a run without --faithful; the
// text only gains commands (and a "&" moves behind a ":" or "]", a tied-to
// note shows its letters).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/byte_view.hpp"
#include "formats/music_file.hpp"
#include "formats/voice_table.hpp"
#include "mml/branch_free.hpp"
#include "mml/commands.hpp"
#include "mml/key_signature.hpp"

namespace tonvert {

// The notes the reader sounds together (one, or the notes of a chord), by
// MIDI pitch: a "&" then a rest or the same pitches lengthens them. Their
// pitches are worked out only where a "&" may follow them (the first note
// of a group is slurred) or where they are compared at once.
struct HeldNotes {
  std::uint8_t count = 0;
  std::array<std::int32_t, 3> pitches{};

  bool operator==(const HeldNotes& other) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (pitches[i] != other.pitches[i]) return false;
    }
    return count == other.count;
  }
};

enum class TieState : std::uint8_t {
  none,     // no "&" after the last note event
  written,  // "&" stands after it
  owed,     // it is tied in file order, and its "&" waits for the way on
};

// The first pitch bytes a note event can hold into, for one that holds none.
inline constexpr int holds_none = 256;

// What the MML reader holds at a place of the text.
struct ReaderState {
  int q = 8;
  int velocity = 88;
  int tempo = 0;   // the part's last "t" above 0; 0 before any
  int voice = -1;  // the part's last voice command; -1 before any
  const VoiceEntry* voice_entry = nullptr;
  // The note event the reader met last: the first pitch byte of the note
  // event it is held into when it is slurred (else holds_none), the notes
  // the reader holds, and its "&".
  int holds = holds_none;
  TieState tie = TieState::none;
  HeldNotes held;
  std::size_t tied_to = 0;  // of an owed tie: where its tied-to note event starts
};

// A "[" still open, as the faithful writer sees it.
struct FaithfulBracket {
  ReaderState at_open;
  // The first note event after the "[": its first pitch byte, whether it
  // is written as letters, and the notes those letters sound.
  bool has_first = false;
  std::uint8_t first_pitch = 0;
  bool first_as_letters = false;
  HeldNotes first_notes;
  // A "&" stands between the "[" and it: every pass that reaches it meets
  // the "&".
  bool tie_before_first = false;
  int first_set = 0;          // FaithfulState::firsts_set when it was set
  // Its ":" (one the file holds or one written before its "]"), and what
  // the reader holds there. Before the body's first note, the last pass
  // meets the ":" coming from the pass before, not from before the "[".
  bool has_break = false;
  bool break_before_first = false;
  ReaderState at_break;
  int firsts_at_break = 0;  // FaithfulState::firsts_set at its ":"
};

struct FaithfulState {
  ByteView events;             // the part's event stream
  std::size_t note_size = 2;   // bytes per note event
  ReaderState reader;  // on the way through the text in file order
  // The values the file holds now, as the walk has written them.
  int file_velocity = 88;
  int file_tempo = 0;
  int file_voice = -1;
  const VoiceEntry* file_voice_entry = nullptr;
  // Whether the reader may hold another volume or voice than the file: set
  // at every "]", cleared at the next note that sounds.
  bool check_values = false;
  // Whether the reader may hold another Q than the Q value of the written
  // articulation, which the standard text assumes.
  bool check_gate = false;
  std::vector<FaithfulBracket> open;
  int bodies_without_first = 0;  // the innermost open brackets without a note yet
  int firsts_set = 0;            // notes that were the first of a body so far
  // Whether the next note needs more than the standard text: it may be held
  // (the note before is slurred or tied), open a body, or meet a value the
  // reader holds otherwise. Most notes need nothing.
  bool attention = false;

  // At a part start, keeping the storage of `open`.
  void start_part(ByteView part_events, std::size_t part_note_size) {
    std::vector<FaithfulBracket> storage = std::move(open);
    storage.clear();
    *this = FaithfulState{};
    open = std::move(storage);
    events = part_events;
    note_size = part_note_size;
  }
};

// How a note event is written.
struct NotePlan {
  bool held;        // the note event played before it is held into it
  bool as_rest;     // written "r": a rest, or held
  bool opens_body;  // the first note event of a bracket's body
};

namespace faithful {

// The MIDI pitch that a letter sounds: its octave, its letter and its mark,
// or without a mark the key's alteration (the opposite of the accidental
// the key contradicts).
inline std::int32_t sounded_pitch(cmd::NoteLetter letter, int octave_number, const ContradictedAccidentals& key) {
  static constexpr std::array<int, 7> letter_pitch_class = {0, 2, 4, 5, 7, 9, 11};
  static constexpr std::array<int, 4> mark_alteration = {0, 1, -1, 0};
  static constexpr std::array<int, no_contradiction + 1> key_alteration = {0, -1, 1, 0, 0};
  const int alteration = letter.accidental == 0 ? key_alteration[key[letter.letter]]
                                                : mark_alteration[letter.accidental];
  return 12 * (octave_number + 1) + letter_pitch_class[letter.letter] + alteration;
}

// A "&" that the walk adds: the bodies that have no note yet meet it on
// every pass.
template <class Out>
void write_tie(FaithfulState& f, Out& out) {
  out(cmd::AddedTie{});
  f.reader.tie = TieState::written;
  for (auto bracket = f.open.rbegin(); bracket != f.open.rend() && !bracket->has_first; ++bracket) {
    bracket->tie_before_first = true;
  }
}

// Before a note event's text: whether the note played before it is held
// into it, and how it is written; a "&" where the way here needs one; the
// volume and voice a note that sounds needs.
template <class Out>
NotePlan plan_note(std::uint8_t first, FaithfulState& f, Out& out) {
  ReaderState& r = f.reader;
  const bool held = r.holds == first;
  // The first note event of a body may be held on one pass and played on
  // another: it shows its letters.
  const bool opens_body = f.bodies_without_first != 0;
  const NotePlan plan{held, first == rest_pitch || (held && !opens_body), opens_body};
  if (held) {
    if (r.tie != TieState::written && r.held.count != 0) write_tie(f, out);
    // A held note sounds nothing of its own, unless it opens a body: the
    // next pass may play it.
    if (!opens_body) return plan;
  } else if (r.tie == TieState::owed) {
    r.tie = TieState::none;
  }
  if (f.check_values && first != rest_pitch) {
    f.check_values = false;
    if (r.velocity != f.file_velocity) {
      out(cmd::VolumeAgain{f.file_velocity});
      r.velocity = f.file_velocity;
    }
    if (f.file_voice >= 0 && r.voice != f.file_voice) {
      out(cmd::VoiceAgain{f.file_voice, *f.file_voice_entry});
      r.voice = f.file_voice;
      r.voice_entry = f.file_voice_entry;
    }
  }
  return plan;
}

// Whether a note's letters must be worked out as pitches: where a "&" may
// follow them (the group's first note is slurred), where they open a body,
// or where they are compared with the held notes at once.
inline bool needs_pitches(const NotePlan& plan, int articulation_code, const FaithfulState& f) {
  return articulation_code == 1 || plan.opens_body || (!plan.held && f.reader.tie == TieState::written);
}

// The Q a note needs where it sounds and no "&" stands right after it: that
// of its articulation. `written_q` is the Q value of the articulation the
// standard text has written last, which the reader holds again unless
// check_gate. Returns the Q value the note writes for it, or 0 for none (a
// note that writes its articulation's Q in file order needs none again).
inline int note_gate(const NotePlan& plan, std::uint8_t first, bool tied_here, int q, int written_q,
                     FaithfulState& f) {
  const bool sounds = plan.held ? f.reader.held.count != 0 : first != rest_pitch;
  int wrote = 0;
  if (!tied_here && sounds && f.reader.q != q) {
    wrote = q;
    f.reader.q = q;
  }
  f.check_gate = f.reader.q != written_q;
  f.attention |= f.check_gate;
  return wrote;
}

// After a note event's text: what the reader holds now, and the first note
// of the bodies that it opens.
template <class Out, class Crossing>
void note_played(const NotePlan& plan, std::uint8_t first, int articulation_code,
                 const HeldNotes& written, bool tied, const Crossing& crossing, FaithfulState& f,
                 Out& out) {
  ReaderState& r = f.reader;
  // Whether the reader holds the notes before it, where the file does or
  // does not.
  const bool lengthens = r.tie == TieState::written && r.held.count != 0 &&
                         (plan.as_rest || written == r.held);
  if (r.held.count != 0 && lengthens != plan.held) out(cmd::UnwritableTie{});
  if (!lengthens) r.held = written;
  r.holds = articulation_code == 1 ? first : holds_none;
  r.tie = TieState::none;
  if (tied) {
    r.tie = crossing.any ? TieState::owed : TieState::written;
    r.tied_to = crossing.next_note;
  }
  if (plan.opens_body) {
    ++f.firsts_set;
    for (auto bracket = f.open.rbegin(); bracket != f.open.rend() && !bracket->has_first; ++bracket) {
      bracket->has_first = true;
      bracket->first_set = f.firsts_set;
      bracket->first_pitch = first;
      bracket->first_as_letters = !plan.as_rest;
      bracket->first_notes = written;
    }
    f.bodies_without_first = 0;
  }
  // A slurred note tied in file order, with its "&" after it, is followed
  // by the note the standard text writes as "r", which needs no attention;
  // one not tied is followed by a note it may hold on another way.
  f.attention = r.tie == TieState::owed || (r.holds != holds_none && r.tie == TieState::none) ||
                f.check_values || f.check_gate || f.bodies_without_first != 0;
}

// After the text of a tied-to note that needed no attention: it is not
// slurred (a slurred note needs attention), so it holds no note into a
// next one and no "&" follows it. (A note that needs no attention and is
// not tied to follows one that holds none: the reader holds no "&" then;
// the notes it holds are not kept, no "&" reaches them.)
inline void plain_tie_played(FaithfulState& f) {
  f.reader.holds = holds_none;
  f.reader.tie = TieState::none;
}

// After the text of a slurred note that needed no attention: the notes it
// may hold; a "&" after it, or one that waits, which needs attention. A
// slurred note not tied in file order may hold a note on another way: the
// next note needs attention.
template <class Crossing>
void slurred_note_played(std::uint8_t first, const HeldNotes& written, bool tied,
                         const Crossing& crossing, FaithfulState& f) {
  ReaderState& r = f.reader;
  r.held = written;
  r.holds = first;
  r.tie = !tied ? TieState::none : crossing.any ? TieState::owed : TieState::written;
  r.tied_to = crossing.next_note;
  f.attention = r.tie != TieState::written || f.check_gate;
}

// Where the first note event at or after `position` starts; the end of the
// stream when none does. Steps over control events, as look_ahead does.
inline std::size_t next_note_at(ByteView events, std::size_t position) {
  for (; events.holds(position, 2); position += 2) {
    if (is_note_kind(events.u8(position))) return position;
  }
  return events.size();
}

// Whether the next note needs attention only as the first note of a body,
// with nothing held or owed before it: it is then the standard text's,
// noted as the body's first.
inline bool only_opens_body(const FaithfulState& f) {
  const ReaderState& r = f.reader;
  return f.bodies_without_first != 0 && !f.check_values && !f.check_gate && r.holds == holds_none &&
         r.tie == TieState::none;
}

// After the text of such a first note of a body, not slurred.
inline void opening_note_played(std::uint8_t first, const HeldNotes& written, FaithfulState& f) {
  f.reader.held = written;
  ++f.firsts_set;
  for (auto bracket = f.open.rbegin(); bracket != f.open.rend() && !bracket->has_first; ++bracket) {
    bracket->has_first = true;
    bracket->first_set = f.firsts_set;
    bracket->first_pitch = first;
    bracket->first_as_letters = first != rest_pitch;
    bracket->first_notes = written;
  }
  f.bodies_without_first = 0;
  f.attention = false;
}

// "[" with the event after it at `next`: a "&" that the note played last
// needs for the next note event, when that comes inside this bracket
// (`inside`: does it?), stands before the "[", where only the first pass
// meets it. (A "&" behind the "[" would hold the body's last note into it
// on every next pass.)
template <class Out, class Inside>
void before_bracket_open(std::size_t next, FaithfulState& f, const Inside& inside, Out& out) {
  ReaderState& r = f.reader;
  if (r.tie == TieState::written || r.holds == holds_none || r.held.count == 0) return;
  const std::size_t to = r.tie == TieState::owed ? r.tied_to : next_note_at(f.events, next);
  if (!f.events.holds(to, 2) || f.events.u8(to + 1) != r.holds || !inside(to)) return;
  write_tie(f, out);
}

inline void after_bracket_open(FaithfulState& f) {
  f.open.emplace_back().at_open = f.reader;
  ++f.bodies_without_first;
  f.attention = true;
}

// ":" as the break of the innermost open bracket.
inline void at_break(FaithfulState& f) {
  if (f.open.empty() || f.open.back().has_break) return;
  FaithfulBracket& bracket = f.open.back();
  bracket.has_break = true;
  bracket.break_before_first = !bracket.has_first;
  bracket.at_break = f.reader;
  bracket.firsts_at_break = f.firsts_set;
}

// Before "]" of a bracket that plays `passes` times: what its next pass
// needs at its "[", after a ":" that the last pass leaves at. Then the
// reader, behind "]", holds what it held at that ":" (or here, without
// one).
template <class Out>
void before_bracket_close(int passes, FaithfulState& f, Out& out) {
  if (f.open.empty()) return;
  FaithfulBracket& bracket = f.open.back();  // taken off at the end
  if (!bracket.has_first) --f.bodies_without_first;
  ReaderState& r = f.reader;
  const ReaderState& open = bracket.at_open;
  if (passes >= 2) {
    const bool gate = r.q != open.q;
    const bool volume = r.velocity != open.velocity;
    const bool tempo = open.tempo != 0 && r.tempo != open.tempo;
    const bool voice = open.voice >= 0 && r.voice != open.voice;
    // The body's last note is held into its first one on the next pass;
    // unless the only next pass is the last and leaves at a ":" before it.
    const bool reaches_first =
        bracket.has_first && !(bracket.has_break && bracket.break_before_first && passes == 2);
    const bool held = reaches_first && r.holds == bracket.first_pitch && r.held.count != 0;
    const bool tie = held && r.tie != TieState::written && !bracket.tie_before_first;
    if (reaches_first && r.held.count != 0) {
      // The reader meets a "&" on the way to the first note: its own, or
      // one that stands before that note on every pass. One that reaches
      // notes other than the held note's lets the body's last note sound
      // whole, which a note not slurred must not.
      const bool tied_on = r.tie == TieState::written || tie || bracket.tie_before_first;
      const bool lengthens = tied_on && (!bracket.first_as_letters || bracket.first_notes == r.held);
      if (lengthens != held || (tied_on && !held && r.holds == holds_none)) out(cmd::UnwritableTie{});
    }
    if (gate || volume || tempo || voice || tie) {
      if (!bracket.has_break) {
        out(cmd::RepeatBreak{});
        bracket.has_break = true;
        bracket.at_break = r;
      }
      if (gate) out(cmd::GateAgain{open.q});
      if (volume) out(cmd::VolumeAgain{open.velocity});
      if (tempo) out(cmd::TempoAgain{open.tempo});
      if (voice) out(cmd::VoiceAgain{open.voice, *open.voice_entry});
      if (tie) write_tie(f, out);
    }
    if (bracket.has_break && bracket.break_before_first) {
      // The last pass comes to its ":" from this "]": with the note played
      // last here.
      const ReaderState played = r;
      r = bracket.at_break;
      r.holds = played.holds;
      r.held = played.held;
      r.tie = tie ? TieState::written : played.tie;
      r.tied_to = played.tied_to;
      f.open.pop_back();
      return;
    }
  }
  if (bracket.has_break) r = bracket.at_break;
  if (passes == 1 && bracket.has_break) {
    // Its one pass leaves at the ":": what follows it is never played, so
    // a body whose first note stands there has none yet.
    for (auto outer = f.open.rbegin() + 1;
         outer != f.open.rend() && outer->has_first && outer->first_set > bracket.firsts_at_break; ++outer) {
      outer->has_first = false;
      ++f.bodies_without_first;
    }
  }
  f.open.pop_back();
}

// Behind "]": the tempo in force in the file, where the reader holds
// another; and whether the next note needs attention, as the reader comes
// there from another place of the text. `written_q` is the Q value of the
// articulation the standard text has written last; `tie_pending`, whether
// the standard text holds the next note (which the reader coming from a
// ":" may not).
template <class Out>
void after_bracket_close(int written_q, bool tie_pending, FaithfulState& f, Out& out) {
  ReaderState& r = f.reader;
  if (f.file_tempo != 0 && r.tempo != f.file_tempo) {
    out(cmd::TempoAgain{f.file_tempo});
    r.tempo = f.file_tempo;
  }
  f.check_values = r.velocity != f.file_velocity || (f.file_voice >= 0 && r.voice != f.file_voice);
  f.check_gate = r.q != written_q;
  f.attention = tie_pending || r.holds != holds_none || r.tie != TieState::none || f.check_values ||
                f.check_gate || f.bodies_without_first != 0;
}

// The values the walk writes in file order. A Q value of a note or a gate
// time: `written_q` is the Q value of the written articulation after it.
inline void wrote_gate(FaithfulState& f, int q, int written_q) {
  f.reader.q = q;
  f.check_gate = q != written_q;
  f.attention |= f.check_gate;
}
// A note's Q value, written when `due` (its articulation's, as the standard
// text writes it): chosen without a branch, as the walk chooses it.
inline void wrote_note_gate(FaithfulState& f, bool due, int q) {
  f.reader.q = choose(due, q, f.reader.q);
  f.check_gate &= !due;
}
inline void wrote_volume(FaithfulState& f, int value) { f.reader.velocity = f.file_velocity = value; }
inline void wrote_tempo(FaithfulState& f, int tempo) {
  if (tempo > 0) f.reader.tempo = f.file_tempo = tempo;
}
inline void wrote_voice(FaithfulState& f, int n, const VoiceEntry& entry) {
  f.reader.voice = f.file_voice = n;
  f.reader.voice_entry = f.file_voice_entry = &entry;
}

}  // namespace faithful
}  // namespace tonvert
