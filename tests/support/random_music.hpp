// Music files of random events for the tests: a valid header and song
// chain, each song with 1 to 4 parts of random part flags and random event
// bytes whose kind bytes lean towards the control kinds that shape the MML.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tonvert::test_support {

inline std::vector<std::uint8_t> random_music_file(std::mt19937& random, int songs, int file_number) {
  std::vector<std::uint8_t> music = {'M', 'S', 'C', 0, 0, 0, static_cast<std::uint8_t>(songs), 0,
                                     0,   0,   0,   0, 0, 0, 0, 0};
  for (int song = 0; song < songs; ++song) {
    std::vector<std::uint8_t> record(32, 0);
    const int parts = 1 + static_cast<int>(random() % 4);
    record[2] = static_cast<std::uint8_t>(parts);
    const std::string title = std::to_string(file_number * 100 + song);
    std::copy(title.begin(), title.end(), record.begin() + 8);
    for (int part = 0; part < parts; ++part) {
      const std::size_t events = 2 * (1 + random() % 300);
      const std::size_t size = 4 + events;
      record.push_back(static_cast<std::uint8_t>(size & 0xFF));
      record.push_back(static_cast<std::uint8_t>(size >> 8));
      record.push_back(static_cast<std::uint8_t>(random()));
      record.push_back(0);
      for (std::size_t i = 0; i < events; ++i) {
        const auto byte = static_cast<std::uint8_t>(random());
        record.push_back(i % 2 == 0 && byte < 96 ? static_cast<std::uint8_t>(byte % 16) : byte);
      }
    }
    record[0] = static_cast<std::uint8_t>(record.size() & 0xFF);
    record[1] = static_cast<std::uint8_t>(record.size() >> 8);
    music.insert(music.end(), record.begin(), record.end());
  }
  return music;
}

}  // namespace tonvert::test_support
