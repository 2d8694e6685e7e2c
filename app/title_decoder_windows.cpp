// Titles decoded with the code page conversion of Windows, whatever the
// system's own code page is.
#include <windows.h>

#include <charconv>

#include "app/title_decoder.hpp"

namespace tonvert {
namespace {

class CodePageTitleDecoder final : public TitleDecoder {
 public:
  // Only code page number 932 turns on the code page 932 shape check in decode.
  explicit CodePageTitleDecoder(UINT code_page) : TitleDecoder(code_page == 932), code_page_(code_page) {}

 protected:
  std::optional<std::string> convert(std::string_view bytes) override {
    const int in_size = static_cast<int>(bytes.size());
    // The first call, with no buffer, returns the wide length needed; with MB_ERR_INVALID_CHARS,
    // zero means a byte sequence that is not valid in the code page.
    const int wide_size = MultiByteToWideChar(code_page_, MB_ERR_INVALID_CHARS, bytes.data(), in_size, nullptr, 0);
    if (wide_size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    // The second call fills the buffer sized by the first, on the same input.
    MultiByteToWideChar(code_page_, MB_ERR_INVALID_CHARS, bytes.data(), in_size, wide.data(), wide_size);
    // The same two passes into UTF-8; WC_ERR_INVALID_CHARS makes an unpaired surrogate fail the
    // call rather than become a replacement character.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_size, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), wide_size, text.data(), size, nullptr,
                        nullptr);
    return text;
  }

 private:
  UINT code_page_;
};

bool starts_with_lower(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowercased, so every prefix passed in must already be lower case.
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

// "cp932", "windows-1252" (in any case), or an alias of code page 932.
std::optional<UINT> code_page_named(std::string_view encoding) {
  // Aliases are checked first: "windows-31j" would otherwise reach the digit parse and fail on
  // "31j".
  if (names_code_page_932(encoding)) return 932;
  std::string_view digits;
  // For example, "CP1252" leaves the digits "1252", and "Windows-1252" loses its 8-character
  // prefix to leave the same.
  if (starts_with_lower(encoding, "cp")) {
    digits = encoding.substr(2);
  } else if (starts_with_lower(encoding, "windows-")) {
    digits = encoding.substr(8);
  } else {
    return std::nullopt;
  }
  UINT code_page = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code_page);
  // Every remaining character must be a digit: "cp" alone, "cp12x" or a number too large for UINT
  // gives none.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return code_page;
}

}  // namespace

std::unique_ptr<TitleDecoder> system_title_decoder(std::string_view encoding) {
  const auto code_page = code_page_named(encoding);
  if (!code_page || !IsValidCodePage(*code_page)) return nullptr;
  // A code page that cannot tell an invalid byte (the conversion refuses
  // MB_ERR_INVALID_CHARS for it) cannot decide which titles decode.
  WCHAR probe[2];
  // The single byte "A" must come back as exactly one wide character; a return of zero means the
  // call refused the flag.
  if (MultiByteToWideChar(*code_page, MB_ERR_INVALID_CHARS, "A", 1, probe, 2) != 1) return nullptr;
  return std::make_unique<CodePageTitleDecoder>(*code_page);
}

}  // namespace tonvert
