#include "app/windows_links.hpp"

namespace tonvert {
namespace {

constexpr std::uint32_t symbolic_link_tag = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t relative_flag = 1;               // SYMLINK_FLAG_RELATIVE
// Tag, data length, reserved, the two names' offsets and lengths, flags.
constexpr std::size_t header_size = 20;

// Builds the value from the highest byte down, so bytes 0C 00 00 A0 give 0xA000000C; callers have
// checked that the bytes lie inside.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[at + i];
  return value;
}

bool starts_with(const std::u16string& text, std::u16string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::optional<std::u16string> symbolic_link_target(std::span<const std::uint8_t> reparse_data,
                                                   const std::u16string& link_path) {
  if (reparse_data.size() < header_size || little_endian(reparse_data, 0, 4) != symbolic_link_tag) {
    return std::nullopt;
  }
  // The substitute name's byte offset and length, counted from the name buffer after the 20-byte
  // header; each is at most 0xFFFF, so their sum cannot overflow.
  const std::size_t offset = little_endian(reparse_data, 8, 2);
  const std::size_t length = little_endian(reparse_data, 10, 2);
  const std::uint32_t flags = little_endian(reparse_data, 16, 4);
  const std::span<const std::uint8_t> names = reparse_data.subspan(header_size);
  // An empty name is refused here, so target.front() below always has a character; odd values
  // would split a UTF-16 unit.
  if (length == 0 || offset % 2 != 0 || length % 2 != 0 || offset + length > names.size()) {
    return std::nullopt;
  }
  std::u16string target;
  for (std::size_t at = offset; at < offset + length; at += 2) {
    target.push_back(static_cast<char16_t>(little_endian(names, at, 2)));
  }
  if (target.find(u'\0') != std::u16string::npos) return std::nullopt;

  if ((flags & relative_flag) != 0) {
    // "\a\b" starts at the root of the link's drive, "a\b" in the link's
    // directory.
    if (target.front() == u'\\' || target.front() == u'/') {
      // Link "C:\x\link" with target "\a\b" gives "C:\a\b"; without a drive letter the target
      // stands as it is.
      const bool drive = link_path.size() >= 2 && link_path[1] == u':';
      return drive ? link_path.substr(0, 2) + target : target;
    }
    const std::size_t end = link_path.find_last_of(u"\\/");
    // Link "C:\x\link" with target "a\b" gives "C:\x\a\b"; a link name with no separator leaves
    // the target unchanged.
    return end == std::u16string::npos ? target : link_path.substr(0, end + 1) + target;
  }
  // An absolute target is an NT path.
  if (!starts_with(target, u"\\??\\")) return std::nullopt;
  if (starts_with(target, u"\\??\\UNC\\")) return u"\\\\" + target.substr(8);
  if (target.size() >= 7 && target[5] == u':' && target[6] == u'\\') return target.substr(4);
  return u"\\\\?\\" + target.substr(4);  // a volume named by its GUID
}

}  // namespace tonvert
