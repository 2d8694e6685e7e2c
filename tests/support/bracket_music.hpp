// Music files for the tests of repeats: made of what shapes the passes.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/msc_builder.hpp"

namespace tonvert::test_support {

// Parts made of what shapes the passes: brackets of every kind with small
// counts, breaks, slurred notes on few pitches (so that ties cross
// brackets), rests, chords, and the gate, volume, tempo, voice and key
// events that a pass may start or end with.
inline std::vector<std::uint8_t> bracket_music_file(std::mt19937& random, int songs) {
  using namespace build;
  MusicFileBuilder file;
  const auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // No accidentals and one chord shape: a tied-to note's letters sound the
  // held note's pitches.
  static constexpr std::array<const char*, 4> pitches = {"c4", "c4", "d4", "c5"};
  for (int song = 0; song < songs; ++song) {
    SongBuilder& built = file.song(std::to_string(song));
    for (int p = 0, parts = 1 + below(3); p < parts; ++p) {
      PartBuilder& part = built.part(below(4) == 0 ? PartFlags::chord : PartFlags::fm);
      for (int e = 0, events = 10 + below(60); e < events; ++e) {
        const int what = below(30);
        if (what < 12) {
          const Length length = static_cast<Length>(1 + below(7));
          const int art = below(2) == 0 ? art::slur : below(4);
          if (below(6) == 0) {
            part.rest(length, Dot::plain, art);
          } else if (part.chord_part()) {
            part.chord(pitches[static_cast<std::size_t>(below(4))], "e4", "g4", length, Dot::plain, art);
          } else {
            part.note(pitches[static_cast<std::size_t>(below(4))], length, Dot::plain, art);
          }
        } else if (what < 20) {
          static constexpr std::array<std::uint8_t, 6> marks = {0x02, 0x12, 0x05, 0x08, 0x09, 0x0C};
          part.bar(marks[static_cast<std::size_t>(below(6))]);
        } else if (what < 23) {
          part.loop_start(below(3) == 0 ? 0x40 : 0);
        } else if (what < 25) {
          part.loop_end(static_cast<std::uint8_t>((below(3) == 0 ? 0x40 : 0) | below(3)));
        } else {
          switch (what) {
            case 25: part.gate(static_cast<std::uint8_t>(below(8))); break;
            case 26: part.volume(static_cast<std::uint8_t>(below(8))); break;
            case 27: part.tempo(static_cast<std::uint8_t>(60 + below(4) * 20)); break;
            case 28: part.voice(static_cast<std::uint8_t>(below(3))); break;
            default: part.key(static_cast<std::uint8_t>(below(2) == 0 ? 0x07 : 0x05)); break;
          }
        }
      }
    }
  }
  return file.bytes();
}

}  // namespace tonvert::test_support
