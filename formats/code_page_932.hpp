// Code page 932, the Japanese code page in which the systems that wrote most
// music files beyond ASCII stored their titles and voice names.
//
// Valid code page 932 text is made of ASCII bytes (0x00 to 0x7F), half-width
// katakana (0xA1 to 0xDF) and double-byte characters: a lead byte (0x81 to
// 0x9F, 0xE0 to 0xFC) and a trail byte (0x40 to 0x7E, 0x80 to 0xFC) that
// together name a character of the code page, the user-defined area (lead
// bytes 0xF0 to 0xF9, private-use characters) included. The single bytes
// 0x80, 0xA0 and 0xFD to 0xFF are no characters: the system converters read
// them each in their own way (U+0080, private-use characters, or an error),
// so no text that holds one counts as code page 932.
//
// Which double-byte codes name a character is said by the converter that
// decodes the text (the system's, or the browser's); they all agree on it.
// The shape below is the rest of the rule, and the page's own copy
// (web/lib/code_page_932.js) keeps to it.
#pragma once

#include <string_view>

namespace tonvert {

// A byte that starts a double-byte character.
constexpr bool code_page_932_lead_byte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether the bytes are single bytes and lead-and-trail pairs of the ranges
// above, with no lead byte left at the end.
bool code_page_932_shaped(std::string_view bytes);

}  // namespace tonvert
