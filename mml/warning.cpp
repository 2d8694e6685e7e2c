/*
 * Formats warnings as console text. Each line is "*** " and the kind's words, then the part's
 * title and number or the song's number, as the kind's about_part flag chooses.
 */
#include "mml/warning.hpp"

#include <charconv>

namespace tonvert {

// name_of indexes warning_kinds by the enum value, so this compile-time check requires the rows to
// stay in enum order.
static_assert([] {
  for (std::size_t i = 0; i < warning_kinds.size(); ++i) {
    if (static_cast<std::size_t>(warning_kinds[i].kind) != i) return false;
  }
  return true;
}(), "warning_kinds lists the kinds in their order");

void append_warning(std::string& text, const Warning& warning, std::string_view title) {
  const WarningKindName& kind = name_of(warning.kind);
  text.append("*** ").append(kind.words);
  if (kind.about_part) {
    text.append(" in [").append(title).append("] part#");
  } else {
    text.append(" in song#");
  }
  // Any int of up to 32 bits needs at most 11 characters with its sign, so to_chars has room.
  char digits[16];
  const int number = kind.about_part ? warning.part : warning.song;
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

std::string console_lines(std::span<const Warning> warnings, std::string_view title) {
  std::string lines;
  for (const Warning& warning : warnings) {
    append_warning(lines, warning, title);
    lines += '\n';
  }
  return lines;
}

}  // namespace tonvert
