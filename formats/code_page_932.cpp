/*
 * Checks the shape of code page 932 text only. Every byte outside the single-byte ranges must be a
 * lead byte followed by a trail byte, and the loop then steps past the pair. An empty string
 * passes.
 */
#include "formats/code_page_932.hpp"

namespace tonvert {
namespace {

constexpr bool trail_byte(unsigned byte) {
  return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

constexpr bool single_byte(unsigned byte) { return byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF); }

}  // namespace

bool code_page_932_shaped(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (single_byte(byte)) continue;
    if (!code_page_932_lead_byte(byte) || i + 1 == bytes.size() ||
        !trail_byte(static_cast<unsigned char>(bytes[i + 1]))) {
      return false;
    }
    ++i;
  }
  return true;
}

}  // namespace tonvert
