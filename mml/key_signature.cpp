/*
 * Builds key signatures from a tonic pitch class and mode, names key commands, and finds which
 * accidentals a key contradicts. key_accidental_count picks the number of sharps or flats,
 * set_up_key_signature marks those pitch classes, and contradicted_accidentals_of_event reads the
 * result letter by letter.
 */
#include "mml/key_signature.hpp"

#include <string_view>

#include "formats/music_file.hpp"

namespace tonvert {
namespace {

// Indexed by tonic pitch class 0 to 11; the major names spell black keys as flats except f+, and
// the minor names spell them as sharps except b-.
constexpr std::array<std::string_view, 12> major_tonic_names = {
    "c", "d-", "d", "e-", "e", "f", "f+", "g", "a-", "a", "b-", "b"};
constexpr std::array<std::string_view, 12> minor_tonic_names = {
    "c", "c+", "d", "d+", "e", "f", "f+", "g", "g+", "a", "b-", "b"};
constexpr std::array<std::string_view, 12> major_key_names = {
    "C", "D flat", "D", "E flat", "E", "F", "F sharp", "G", "A flat", "A", "B flat", "B"};
constexpr std::array<std::string_view, 12> minor_key_names = {
    "C", "C sharp", "D", "D sharp", "E", "F", "F sharp", "G", "G sharp", "A", "B flat", "B"};
// A key of n sharps (or flats) marks the first n pitch classes of this order.
constexpr std::array<int, 6> sharps_order = {5, 0, 7, 2, 9, 4};   // F C G D A E
constexpr std::array<int, 6> flats_order = {11, 4, 9, 2, 7, 0};   // B E A D G C

// Steps of `interval` semitones from `from` until `to` is reached, at most
// six; 6 when it is not reached, so that two missing counts tie and the
// sharps side wins.
int steps_to(int from, int to, int interval) {
  int p = from;
  for (int step = 1; step <= 6; ++step) {
    p = (p + interval) % 12;
    if (p == to) return step;
  }
  return 6;
}

}  // namespace

void set_up_key_signature(KeySignature& key, int tonic, bool major) {
  key.fill(0);
  const int count = key_accidental_count(tonic, major);
  for (int i = 0; i < count; ++i) {
    key[static_cast<std::size_t>(sharps_order[static_cast<std::size_t>(i)])] = 1;
  }
  for (int i = 0; i < -count; ++i) {
    key[static_cast<std::size_t>(flats_order[static_cast<std::size_t>(i)])] = -1;
  }
}

int key_accidental_count(int tonic, bool major) {
  // Counts are measured from the mode's key with no accidentals: C (0) for major, A (9) for minor.
  const int reference = major ? 0 : 9;
  if (tonic == reference) return 0;
  const int sharps = steps_to(reference, tonic, 7);
  const int flats = steps_to(reference, tonic, 5);
  // Ties go to sharps. Tonic 6 major is six steps away either way, so it gets six sharps. Tonic 7
  // major is one fifth away, so it gets one sharp.
  return sharps <= flats ? sharps : -flats;
}

std::string_view tonic_name(KeyCommand command) {
  const auto& names = command.minor ? minor_tonic_names : major_tonic_names;
  return names[static_cast<std::size_t>(command.name_index)];
}

std::string_view key_name(KeyCommand command) {
  const auto& names = command.minor ? minor_key_names : major_key_names;
  return names[static_cast<std::size_t>(command.name_index)];
}

ContradictedAccidentals contradicted_accidentals_of_event(std::uint8_t parameter) {
  static constexpr std::array<std::size_t, 7> letter_pitch_classes = {0, 2, 4, 5, 7, 9, 11};
  KeySignature key;
  set_up_key_signature(key, parameter & 15, (parameter & 0x80) == 0);
  ContradictedAccidentals contradicted = c_major_contradictions;
  for (std::size_t letter = 0; letter < contradicted.size(); ++letter) {
    const int entry = key[letter_pitch_classes[letter]];
    // A letter the key sharpens contradicts a flat (2), and one it flattens contradicts a sharp
    // (1). For G major, F's entry is +1, so letter f (index 3) gets 2.
    if (entry != 0) contradicted[letter] = entry > 0 ? 2 : 1;
  }
  return contradicted;
}

}  // namespace tonvert
