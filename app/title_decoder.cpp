/*
 * Turns a title's bytes into UTF-8 through a subclass's convert, with the same checks around it on
 * every system. Plain ASCII skips the conversion, a code page 932 title must first pass the shape
 * check, and converted text that holds a control character is refused, so the caller names the
 * file by its bytes.
 */
#include "app/title_decoder.hpp"

#include <algorithm>
#include <array>

#include "formats/code_page_932.hpp"

namespace tonvert {
namespace {

bool plain_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F in
// UTF-8): characters that no name should hold unseen.
bool holds_control(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // In valid UTF-8 the byte after C2 runs from 80 to BF, so C2 9F counts as a control and C2 A0
    // (no-break space) does not.
    if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      return true;
    }
  }
  return false;
}

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // ASCII-only folding: 'A' (0x41) plus 32 gives 'a' (0x61); every byte outside A to Z
           // compares as it is.
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::optional<std::string> TitleDecoder::decode(std::string_view title) {
  if (plain_ascii(title)) return std::string(title);
  // Runs before convert, so a code page 932 title that fails the shape check never reaches the
  // system's conversion.
  if (code_page_932_ && !code_page_932_shaped(title)) return std::nullopt;
  std::optional<std::string> text = convert(title);
  if (!text || holds_control(*text)) return std::nullopt;
  return text;
}

bool names_code_page_932(std::string_view encoding) {
  constexpr std::array<std::string_view, 4> names = {"cp932", "ms932", "windows-31j", "cswindows31j"};
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view name) { return same_name(name, encoding); });
}

}  // namespace tonvert
