// Raw deflate streams (the compression of zip entries) made fast, for the
// page's zip: one hash probe per position, the longest match it finds taken
// at once, and each block written with the Huffman codes of its own symbols,
// the fixed codes or its bytes stored, whichever is smallest. A song's MML
// and MIDI files are mostly repeats, which it finds at little cost.
//
//   Deflater deflater;                  // keeps its tables from file to file
//   PackedFile entry = pack(deflater, file);   // deflated, size and CRC-32
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tonvert::web {

class Deflater {
 public:
  Deflater();

  // Appends the raw deflate stream of `input` (its last block final) to
  // `out`.
  void deflate(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out);

 private:
  static constexpr int hash_bits = 15;

  // Where each hashed 4 bytes were seen last: the position plus the base
  // of the stream they were seen in, so that the table needs no clearing
  // between streams.
  std::vector<std::uint32_t> last_seen_;
  std::uint32_t base_ = 1;
  // A block's symbols: a literal byte (below 256) or a match,
  // distance << 9 | length.
  std::vector<std::uint32_t> symbols_;
};

// The CRC-32 of zip files, continued from `crc` (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// A file as a zip entry holds it: its deflate stream, its size and CRC-32.
struct PackedFile {
  std::vector<std::uint8_t> deflated;
  std::uint32_t size = 0;
  std::uint32_t crc = 0;
};

PackedFile pack(Deflater& deflater, std::span<const std::uint8_t> file);

}  // namespace tonvert::web
