// The timeline of a song: the notes its MML text plays, part by part, in
// order of time, with repeats, blocks and loops unrolled; the tempo changes
// of the whole song; and per part the time and key signatures, the voice
// changes and markers for what the MML only comments on.
//
// It is what the written MML means, read by these rules, because that is
// what an MML compiler plays:
// - 48 ticks to a quarter note; every part starts at tick 0, at "v88" and
//   "Q8", in C major. A note lasts the ticks of its length text; the notes
//   of a chord ("e0g0b4.") start together and share one length.
// - Pitch = 12 × (octave + 1) + the letter's pitch class + the alteration,
//   so "o4c" is 60. The alteration is the note's mark ("+" 1, "-" -1, "*"
//   0), or without a mark that of the key command in force.
// - "&" then "r" lengthens the note before; "&" then a note of the same
//   pitches does too; "&" then other pitches lets the first note sound its
//   whole length (legato), and the next one plays as usual.
// - A note sounds for length × min(Q, 8) / 8 ticks, the Q in force when its
//   last piece is read; a tied note sounds through its ties, and only its
//   last piece is cut. A note whose "&" leads to no other note sounds whole.
// - Velocity is the "v" value in force. A "t" above 0 sets the tempo of the
//   whole song from its tick on ("t120" before the first note of a song
//   without one); 120 is the tempo before any "t".
// - "[" ... "]n" plays its body n times, 2 without a number; ":" ends the
//   last pass. Brackets nest. A "]" with no open "[" plays nothing, a "["
//   never closed plays once, and a ":" outside a closed bracket does
//   nothing.
// - Voice texts are the user's own MML for their sound driver: the timeline
//   does not read them, it notes the voice.
// A song's timeline stops at a million notes, at 2^31 ticks in a part or
// after 2^24 commands played, with a "cut" mark, so that nested loops in a
// hostile file cannot make time or memory run away.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/music_file.hpp"

namespace tonvert {

inline constexpr std::size_t timeline_note_limit = 1'000'000;
inline constexpr std::uint32_t timeline_tick_limit = std::uint32_t{1} << 31;
inline constexpr std::size_t timeline_step_limit = std::size_t{1} << 24;

struct TimelineNote {
  std::uint32_t start;     // tick
  std::uint32_t length;    // ticks, ties included
  std::uint32_t sounding;  // ticks, after the gate
  std::int32_t pitch;      // MIDI pitch; outside 0 to 127 it has no MIDI note
  std::int16_t voice;      // voice number in force, or -1 before the part's first voice change
  std::uint8_t velocity;   // the "v" value in force
  bool chord;              // one of the notes of a chord
};

// The kinds of marks; a kind's code in the page's timeline rows is its value
// here, and mark_kinds names them.
enum class MarkKind : std::uint8_t {
  key,             // value: tonic name index, value2: 1 for minor (a key command)
  time_signature,  // value: numerator, value2: denominator
  voice,           // value: voice number (listed as value + 1)
  lfo_on,
  lfo_off,
  portamento,
  octave_shift,    // value: the shift
  note_shift_on,   // "k+20"
  note_shift_off,  // "k-20"
  out_of_range,    // value: the pitch of a note that has no MIDI note
  cut,             // the timeline stops here
};

// Each kind's name in the page's timeline (web/lib/timeline.js), in order.
inline constexpr std::array<std::string_view, 11> mark_kind_names = {
    "key", "time", "voice", "lfoOn", "lfoOff", "portamento", "octaveShift",
    "noteShiftOn", "noteShiftOff", "outOfRange", "cut"};
static_assert(mark_kind_names.size() == static_cast<std::size_t>(MarkKind::cut) + 1);

struct TimelineMark {
  std::uint32_t tick;
  MarkKind kind;
  std::int32_t value = 0;
  std::int32_t value2 = 0;
};

struct TempoChange {
  std::uint32_t tick;
  int tempo;  // quarter notes per minute, 1 to 255
};

// Of a note, where a listing asks for it: the pass of the innermost
// bracket that plays it (1 outside any), and the Q its last piece is read
// with.
struct NoteDetail {
  std::uint16_t pass;
  std::int16_t q;
};

// A note or rest of a part as it plays: where it starts, how long it lasts
// (ticks), and which of the part's written notes and rests it is, counted
// from 0 in the order of the MML text. A note inside a repeat plays more
// than once, so several pieces name it.
struct PlayedPiece {
  std::uint32_t tick;
  std::uint32_t length;
  std::uint32_t written;
};

struct TimelinePart {
  char letter;
  int number;  // from 1
  PartType type;
  int chord_value;
  std::vector<TimelineNote> notes;  // by start
  std::vector<TimelineMark> marks;  // by tick
  std::uint32_t end = 0;            // where its last note or rest ends
  std::vector<NoteDetail> details = {};  // one per note when asked for (song_timeline), else none
  std::vector<PlayedPiece> pieces = {};   // by tick; only when the recorder keeps them
};

struct Timeline {
  std::string title;                // the title's bytes
  std::vector<TempoChange> tempos;  // by tick, the song's parts merged
  std::vector<TimelinePart> parts;
  bool cut = false;

  // Where the longest part ends.
  std::uint32_t end() const;
  std::size_t note_count() const;
};

}  // namespace tonvert
