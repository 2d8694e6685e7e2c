// The page's zip entries (web/bindings/deflate.*): each input's deflate
// stream inflated by Python's zlib gives the input back, and the CRC-32 is
// zlib's. The inputs take every kind of block (stored in pieces, fixed and
// dynamic codes), several blocks in one stream, matches of every length at
// the window's edge, and a deflater used for many streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "web/bindings/deflate.hpp"

namespace tonvert::web {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::pair<std::string, Bytes>> inputs() {
  std::mt19937 random(26);
  const auto noise = [&](std::size_t size) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  };
  const auto text = [&](std::size_t size, const std::string& letters) {
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(letters[random() % letters.size()]);
    return bytes;
  };
  // A piece repeated from `distance` back, `length` bytes long, after noise.
  const auto repeat = [&](std::size_t distance, std::size_t length) {
    Bytes bytes = noise(distance);
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
    bytes.push_back(7);
    return bytes;
  };
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"three bytes", {1, 2, 3}},
      {"four bytes", {0x1f, 0x1b, 0x1f, 0xac}},
      {"every byte value", {}},
      {"noise: stored in pieces", noise(200000)},
      {"zeros: the longest matches", Bytes(1 << 20, 0)},
      {"text of four letters: several blocks", text(600000, "abcd")},
      {"text of all letters", text(100000, "abcdefghijklmnopqrstuvwxyz ,.\r\n")},
      {"a repeat at the window's edge", repeat(32768, 1000)},
      {"a repeat just past it", repeat(32769, 1000)},
      {"a repeat of 258", repeat(300, 258)},
      {"a repeat of 259", repeat(300, 259)},
      {"a repeat of 3", repeat(300, 3)},
  };
  for (int b = 0; b < 256; ++b) cases[4].second.push_back(static_cast<std::uint8_t>(b));
  // Noise, runs and copies from anywhere in the window, mixed.
  for (int n = 0; n < 20; ++n) {
    Bytes bytes;
    const std::size_t size = 1u << (4 + n % 14);
    while (bytes.size() < size) {
      switch (random() % 3) {
        case 0: {
          const Bytes more = noise(random() % 2000 + 1);
          bytes.insert(bytes.end(), more.begin(), more.end());
          break;
        }
        case 1:
          bytes.insert(bytes.end(), random() % 600 + 1, static_cast<std::uint8_t>(random()));
          break;
        default:
          if (bytes.empty()) break;
          const std::size_t distance = random() % std::min<std::size_t>(bytes.size(), 40000) + 1;
          for (std::size_t i = random() % 700 + 1; i > 0; --i) bytes.push_back(bytes[bytes.size() - distance]);
      }
    }
    cases.emplace_back("mixed " + std::to_string(n), bytes);
  }
  return cases;
}

TEST(Deflate, ZlibInflatesEveryStreamToItsInput) {
  const fs::path dir = fs::temp_directory_path() / ("tonvert-deflate-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Deflater deflater;  // one for every stream, as the page's worker has
  std::ofstream list(dir / "list");
  int n = 0;
  for (const auto& [what, input] : inputs()) {
    const PackedFile packed = pack(deflater, input);
    EXPECT_EQ(packed.size, input.size()) << what;
    // Never much more than stored: five bytes a block of 32768 symbols.
    EXPECT_LE(packed.deflated.size(), input.size() + 5 * (input.size() / 32768 + 1) + 8) << what;
    const std::string name = std::to_string(n++);
    write_file(dir / (name + ".in"), input);
    write_file(dir / (name + ".deflate"), packed.deflated);
    list << name << ' ' << packed.crc << ' ' << what << '\n';
  }
  list.close();
  const std::string check =
      "import sys, zlib\n"
      "for line in open('list'):\n"
      "    name, crc, what = line.rstrip('\\n').split(' ', 2)\n"
      "    data = open(name + '.in', 'rb').read()\n"
      "    back = zlib.decompressobj(-15)\n"
      "    out = back.decompress(open(name + '.deflate', 'rb').read())\n"
      "    if out != data or not back.eof or back.unused_data: print('not inflated back:', what)\n"
      "    if int(crc) != zlib.crc32(data): print('CRC-32:', what)\n"
      "print('checked')\n";
  const auto result = testing_support::run_program("/usr/bin/python3", {"-c", check}, dir.string());
  fs::remove_all(dir);
  if (result.status != 0 && result.out.empty()) GTEST_SKIP() << "no python3 with zlib: " << result.err;
  EXPECT_EQ(result.out, "checked\n");
}

}  // namespace
}  // namespace tonvert::web
