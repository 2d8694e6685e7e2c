// Where a Windows symbolic link leads, read from its reparse data as the file
// system returns it: the Windows build writes an output through a link to the
// file the link names, also when that file does not exist yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/windows_links.hpp"

using tonvert::symbolic_link_target;

namespace {

constexpr std::uint32_t symbolic_link = 0xA000000C;
constexpr std::uint32_t mount_point = 0xA0000003;

void put(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reparse data with the substitute name first and the print name after it,
// as the system writes them.
std::vector<std::uint8_t> reparse_data(std::uint32_t tag, const std::u16string& substitute,
                                       std::uint32_t flags, const std::u16string& print = u"") {
  std::vector<std::uint8_t> bytes;
  const auto size = [](const std::u16string& text) {
    return static_cast<std::uint32_t>(2 * text.size());
  };
  put(bytes, tag, 4);
  put(bytes, 12 + size(substitute) + size(print), 2);
  put(bytes, 0, 2);
  put(bytes, 0, 2);
  put(bytes, size(substitute), 2);
  put(bytes, size(substitute), 2);
  put(bytes, size(print), 2);
  put(bytes, flags, 4);
  for (const char16_t c : substitute + print) put(bytes, c, 2);
  return bytes;
}

struct LinkCase {
  const char* name;
  std::u16string link;
  std::u16string substitute;
  std::uint32_t flags;
  std::optional<std::u16string> target;
};

TEST(WindowsLinks, TargetOfASymbolicLink) {
  const std::vector<LinkCase> cases = {
      {"absolute", u"tune.vct", u"\\??\\C:\\kept\\voices.vct", 0, u"C:\\kept\\voices.vct"},
      {"absolute on a share", u"tune.vct", u"\\??\\UNC\\server\\share\\v.vct", 0,
       u"\\\\server\\share\\v.vct"},
      {"absolute on a volume without a letter", u"tune.vct", u"\\??\\Volume{1234}\\v.vct", 0,
       u"\\\\?\\Volume{1234}\\v.vct"},
      {"relative, beside the link", u"songs\\tune.vct", u"kept\\v.vct", 1, u"songs\\kept\\v.vct"},
      {"relative, up from the link", u"C:\\songs\\tune\\01 A.mml", u"..\\kept\\a.mml", 1,
       u"C:\\songs\\tune\\..\\kept\\a.mml"},
      {"relative, link in the current directory", u"tune.vct", u"kept\\v.vct", 1, u"kept\\v.vct"},
      {"relative, link named with '/'", u"songs/tune.vct", u"v.vct", 1, u"songs/v.vct"},
      {"relative to the root of the link's drive", u"D:\\songs\\tune.vct", u"\\kept\\v.vct", 1,
       u"D:\\kept\\v.vct"},
      {"no NT path although absolute", u"tune.vct", u"C:\\kept\\v.vct", 0, std::nullopt},
      {"empty name", u"tune.vct", u"", 1, std::nullopt},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(
        symbolic_link_target(reparse_data(symbolic_link, c.substitute, c.flags, u"shown"), c.link),
        c.target)
        << c.name;
  }
}

TEST(WindowsLinks, NoTargetFromAJunctionOrFromDataThatDoesNotHoldItsNames) {
  EXPECT_EQ(symbolic_link_target(reparse_data(mount_point, u"\\??\\C:\\kept", 0), u"tune.vct"),
            std::nullopt);

  const std::vector<std::uint8_t> good = reparse_data(symbolic_link, u"\\??\\C:\\v.vct", 0);
  ASSERT_EQ(symbolic_link_target(good, u"tune.vct"), u"C:\\v.vct");
  // Cut inside the name, inside the header, or with a name that reaches past
  // the end or starts between two characters.
  for (const std::size_t size : {good.size() - 1, std::size_t{19}, std::size_t{0}}) {
    EXPECT_EQ(symbolic_link_target(std::span(good.data(), size), u"tune.vct"), std::nullopt)
        << size;
  }
  std::vector<std::uint8_t> past_the_end = good;
  past_the_end[10] = 0xFE;
  EXPECT_EQ(symbolic_link_target(past_the_end, u"tune.vct"), std::nullopt);
  std::vector<std::uint8_t> odd_offset = good;
  odd_offset[8] = 1;
  EXPECT_EQ(symbolic_link_target(odd_offset, u"tune.vct"), std::nullopt);
  std::vector<std::uint8_t> with_nul =
      reparse_data(symbolic_link, std::u16string(u"\\??\\C:\\v\0w", 10), 0);
  EXPECT_EQ(symbolic_link_target(with_nul, u"tune.vct"), std::nullopt);
}

}  // namespace
