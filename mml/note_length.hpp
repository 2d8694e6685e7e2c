// The length of a note event: its ticks and its length text, by the length
// code and dot code of its kind byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/music_file.hpp"

namespace tonvert {

// The length text and ticks of a note by its dot code and length code 1 to
// 7: the note value N (none for the default 16) and its dots, or "%" and
// the ticks of a triplet. Eight bytes, so that the text can be stored whole.
struct LengthText {
  char text[8];
  std::uint8_t size;
  std::uint16_t ticks;
};

constexpr std::array<LengthText, 32> make_length_texts() {
  std::array<LengthText, 32> texts{};
  for (int dot = 0; dot < 4; ++dot) {
    for (int length = 1; length < 8; ++length) {
      LengthText& entry = texts[static_cast<std::size_t>(dot * 8 + length)];
      const auto append_number = [&entry](int n) {
        if (n >= 100) entry.text[entry.size++] = static_cast<char>('0' + n / 100);
        if (n >= 10) entry.text[entry.size++] = static_cast<char>('0' + n / 10 % 10);
        entry.text[entry.size++] = static_cast<char>('0' + n % 10);
      };
      const int value = 1 << (length - 1);
      const int base = 192 / value;
      if (dot == 3) {
        entry.ticks = static_cast<std::uint16_t>(2 * base / 3);
        entry.text[entry.size++] = '%';
        append_number(entry.ticks);
        continue;
      }
      if (value != 16) append_number(value);
      for (int d = 0; d < dot; ++d) entry.text[entry.size++] = '.';
      const int ticks[] = {base, base + base / 2, base + base / 2 + base / 4};
      entry.ticks = static_cast<std::uint16_t>(ticks[dot]);
    }
  }
  return texts;
}

// Indexed by the low five bits of a kind byte (dot code and length code);
// the entries of length code 0 are unused.
inline constexpr std::array<LengthText, 32> length_texts = make_length_texts();

// The ticks a note with this kind byte lasts: its length and dots, two
// thirds of its length as a triplet, or the bar for length code 0.
constexpr int note_ticks(std::uint8_t kind, int bar_length) {
  return length_code(kind) == 0 ? bar_length : length_texts[kind & 31].ticks;
}

}  // namespace tonvert
