// Song titles decoded from the encoding their system wrote them in
// ("--title-encoding=cp932"), for the names of a song's files and for
// listings. The conversion itself is the system's (iconv on POSIX, the code
// page conversion of Windows); the rules around it are the same everywhere.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tonvert {

class TitleDecoder {
 public:
  virtual ~TitleDecoder() = default;

  // The title as UTF-8 text, or none when it is to be named by its bytes:
  // its bytes are not valid in the encoding (for code page 932, see
  // formats/code_page_932.hpp), or the text holds a control character. A
  // title of plain ASCII is its own text, whatever the encoding.
  std::optional<std::string> decode(std::string_view title);

 protected:
  explicit TitleDecoder(bool code_page_932) : code_page_932_(code_page_932) {}

  // The system's conversion of the bytes into UTF-8; none when a byte
  // sequence is not valid in the encoding.
  virtual std::optional<std::string> convert(std::string_view bytes) = 0;

 private:
  bool code_page_932_;
};

// Whether an encoding name names code page 932: "cp932", "ms932",
// "windows-31j" or "cswindows31j", in any case.
bool names_code_page_932(std::string_view encoding);

// The system's decoder from the named encoding; none when the system knows
// no such encoding. POSIX takes iconv's names ("iconv --list"), Windows the
// code pages ("cp932", "windows-1252").
std::unique_ptr<TitleDecoder> system_title_decoder(std::string_view encoding);

}  // namespace tonvert
