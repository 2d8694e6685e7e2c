// The commands that the song and part walk decides, in the order in which
// they stand in the MML text. The walk (mml/part_walk.hpp) owns every
// decision: which octave form, whether a Q value is due, which accidental
// mark, whether a note is tied, whether a bracket is written, which
// warnings the music data raises (mml/warning.hpp: a Warning is a command
// too). Its consumers only act on the commands: the MML text spells them,
// the timeline plays them, the dump's listing describes them.
//
// Each command is a small struct, and the walk hands it to its consumer as
// one call, out(command). A consumer overloads operator() for the commands
// it needs, taking each by value or by const reference, and keeps one
// catch-all for the rest:
//
//   struct Counter {
//     int notes = 0;
//     void operator()(const cmd::Note&) { ++notes; }
//     template <class Command> void operator()(const Command&) {}
//   };
//
// The walk is a template over its consumer, so every call is a direct call
// that the compiler can inline, and a command a consumer leaves to its
// catch-all costs nothing. A handler for a command that does not exist does
// not compile. Both (mml/both_consumers.hpp) hands every command to two
// consumers in turn.
//
// A consumer that lists the events after a part's end event, which are not
// rendered, says so with `static constexpr bool lists_unrendered = true;`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/music_file.hpp"
#include "formats/voice_table.hpp"
#include "mml/key_signature.hpp"
#include "mml/part_state.hpp"
#include "mml/warning.hpp"

namespace tonvert {
namespace cmd {

// --- Song and part frame ---------------------------------------------------

// "#title" and "#timebase" of a song.
struct SongHeader {
  std::string_view title;
};
// The chain of part records ended where the part count says, at `end` of
// the song record.
struct PartsEnd {
  std::size_t end;
};
// The comment line and the settings line of a part ("A C1 v88 l16 Q8 ").
struct PartHeader {
  const PartRecord& part;
  const PartInfo& info;
};
// The last line end of a part.
struct PartEnd {};

// --- Events, for listings: each event of the stream as it is reached ------

struct EventBegin {
  std::size_t at;  // its offset in the event stream
  std::size_t size;
};
struct EventEnd {};
// After the end event, for a consumer that lists_unrendered: an event that
// is not rendered, and one that does not fit in what is left of the stream.
struct UnrenderedEvent {
  std::size_t at;
  std::size_t size;
};
struct UnrenderedCutEvent {
  std::size_t at;
};

// --- Line layout -------------------------------------------------------------

struct LineStart {};     // a new line with the part letter
struct BarSeparator {};  // " | "

// --- Notes -----------------------------------------------------------------

struct NoteShiftOn {};   // "k+20"
struct NoteShiftOff {};  // "k-20"
struct DefaultTempo {};  // "t120"

// How a note writes its octave, by the octave written before it: not at
// all when it is the same, "<" one below, ">" one above, "o%d" otherwise
// and when none was written.
enum class OctaveForm : std::uint8_t { same, down, up, absolute };

// A letter of a note, 0 "c" to 6 "b" (the letter code 7 is "c"), and the
// accidental whose mark it gets after the natural fix and the measure
// accidentals: 0 none, 1 "+", 2 "-", 3 "*".
struct NoteLetter {
  std::uint8_t letter;
  std::uint8_t accidental;
};

// A note event's text from its octave on, all of it decided: the octave
// when it changes, the Q value of its articulation when one is due, "r" or
// its letters with their marks joined by "0", its length text and "&" when
// it is tied: "o4Q4e0g-0b8.&", "<c+", "r%32". A note event is this one
// command (after "t120" when the song had no tempo), so that a consumer
// spells a note in one piece.
struct Note {
  OctaveForm octave_form;
  int octave;  // the octave "o%d" writes
  // The Q value written, 0 for none: that of its articulation when it
  // changes, or with --faithful the Q the note needs where the MML reader
  // comes to it holding another.
  int q;
  // The letters written, 0 to 3; none writes "r": a rest, an empty first
  // chord slot, or a note that a tie leads into (tie_continuation).
  int letter_count;
  bool tie_continuation;
  std::array<NoteLetter, 3> letters;
  // The length text of the kind byte ("4.", "%32", "%" and the bar length
  // for length code 0); the note lasts `ticks`.
  std::uint8_t kind;
  int bar_length;
  int ticks;
  bool tied;  // "&"
};

// --- Control events ----------------------------------------------------------

struct Key {  // "KJg ", "KIe "
  KeyCommand key;
};
struct TimeSignature {  // "/* %d/%d */ "
  int numerator;
  int denominator;
};
struct GateTime {  // "Q%d" of a gate time event
  int q;
};
struct BracketOpen {};      // "[": repeat open, block open, loop start
struct RepeatCloseGate {};  // " Q8" before a repeat close
struct BracketClose {       // "]", or "]%d" when count is not 0
  int count;
};
struct RepeatBreak {};  // ":"
struct Tempo {          // "t%d "
  int tempo;
};
struct OctaveShift {  // "/* %s */" with the octave shift label
  int shift;
};
// "%s/* %s */ ": the voice text of the entry (or "@0") and the voice's
// name; `entry` is the voice entry the change selects (an empty one for
// voice numbers beyond the voice table).
struct Voice {
  int n;
  const VoiceEntry& entry;
};
struct Volume {  // "v%d " with the volume table's value
  int value;
};
struct Lfo {  // "/* LFO ON */ ", "/* LFO OFF */ "
  bool on;
};
struct Portamento {};  // "/* Port */ "

// --- Where the played order departs from the file order (--faithful) ------
// A Q value, volume, tempo or voice command written again before a "]",
// or a volume, tempo or voice command behind one or before a note, so that
// the notes after it play the values the file holds there. The Q value a
// note needs is its Note's q, the ":" that --faithful adds a RepeatBreak,
// and a tied-to note it writes as letters is a Note with its letters and
// no fix_natural warning for them.
struct GateAgain {  // "Q%d"
  int q;
};
struct VolumeAgain {  // "v%d "
  int value;
};
struct TempoAgain {  // "t%d "
  int tempo;
};
struct VoiceAgain {  // the voice command of Voice
  int n;
  const VoiceEntry& entry;
};
// A "&" that stands outside a note's text: written before a "[", after a
// ":" or "]" that a tie crosses, or before the note it leads into.
struct AddedTie {};
// A tie across a bracket that the text cannot hold on every pass: the note
// it leads into is held on one pass and played on another, and no text
// does both.
struct UnwritableTie {};

}  // namespace cmd

// Whether a consumer lists the events after a part's end event.
template <class Out>
constexpr bool lists_unrendered() {
  if constexpr (requires { Out::lists_unrendered; }) {
    return Out::lists_unrendered;
  } else {
    return false;
  }
}

}  // namespace tonvert
