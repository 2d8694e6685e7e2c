// Key signatures and accidentals: the key command of a key signature event,
// the key signature in force, the natural fix of accidentals that contradict
// it, and the accidentals that hold for a letter until the bar ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <string_view>

namespace tonvert {

// +1 where the key sharpens the letter of a pitch class, -1 where it
// flattens it, 0 otherwise; indexed by pitch class 0 (C) to 11 (B).
using KeySignature = std::array<std::int8_t, 12>;

// For each letter c to b, the accidental (1 sharp, 2 flat, 3 natural) last
// written on it in the current bar, or 0.
using MeasureAccidentals = std::array<std::uint8_t, 7>;

// For each letter c to b, the accidental that the key in force contradicts
// and the natural fix makes natural: a flat on a letter the key sharpens, a
// sharp on one it flattens, and on the others no_contradiction, which is no
// accidental's code.
using ContradictedAccidentals = std::array<std::uint8_t, 7>;
inline constexpr std::uint8_t no_contradiction = 4;
inline constexpr ContradictedAccidentals c_major_contradictions = {
    no_contradiction, no_contradiction, no_contradiction, no_contradiction,
    no_contradiction, no_contradiction, no_contradiction};

// Rebuilds the key signature for a tonic pitch class and mode. A tonic of
// 12 to 15, which no count of fifths reaches, gets six sharps.
void set_up_key_signature(KeySignature& key, int tonic, bool major);

// The accidentals that the key of a key signature event's parameter
// contradicts: tonic in the low four bits, minor when the top bit is set.
ContradictedAccidentals contradicted_accidentals_of_event(std::uint8_t parameter);

// The accidentals of a key: the number of sharps (above 0) or flats (below
// 0) that set_up_key_signature gives it.
int key_accidental_count(int tonic, bool major);

// A key command as written: "K", the mode letter ("J" major, "I" minor) and
// the tonic name of that mode at `name_index` (0 to 11), as in "KJg", "KIe".
struct KeyCommand {
  bool minor;
  int name_index;
};

// The key command of a key signature event. Tonics 12 to 15 have no name
// of their own and are named as the tonic 12 below.
constexpr KeyCommand key_command_of(std::uint8_t parameter) {
  return {(parameter & 0x80) != 0, (parameter & 15) % 12};
}

// The tonic name of a key command: "g", "e-", "f+".
std::string_view tonic_name(KeyCommand command);

// The same tonic in words, as the listings name keys: "G", "E flat",
// "F sharp".
std::string_view key_name(KeyCommand command);

// The letter's index into the measure accidentals: letter 7, which is no
// letter of the format, is written "c" and treated as c.
constexpr std::size_t letter_index(std::uint8_t pitch) {
  return (pitch & 7) == 7 ? 0 : pitch & 7;
}

// The accidental of a letter after the natural fix: natural where the key
// contradicts it.
constexpr int natural_fix(std::size_t letter, int accidental, const ContradictedAccidentals& key) {
  return accidental == key[letter] ? 3 : accidental;
}

// The accidental whose mark a letter gets: its own, which then holds for the
// letter until the bar ends, or without one (0) the one that holds; what
// holds is stored either way.
inline int resolve_accidental(std::size_t letter, int accidental, MeasureAccidentals& measure) {
  const int mark = accidental != 0 ? accidental : measure[letter];
  measure[letter] = static_cast<std::uint8_t>(mark);
  return mark;
}

// The same mark, for a letter that the walk writes only in the played order
// (a tied-to note): the bar's accidentals stay as they are.
constexpr int peek_accidental(std::size_t letter, int accidental, const MeasureAccidentals& measure) {
  return accidental != 0 ? accidental : measure[letter];
}

inline void clear_measure(MeasureAccidentals& measure) { measure.fill(0); }

// The mark of an accidental (0 to 3): '+', '-', '*', or the zero byte for
// none. (A table at namespace scope: one inside the function would be built
// on the stack at every call.)
inline constexpr std::array<char, 4> accidental_marks = {0, '+', '-', '*'};
constexpr char accidental_mark(int accidental) {
  return accidental_marks[static_cast<std::size_t>(accidental)];
}

}  // namespace tonvert
