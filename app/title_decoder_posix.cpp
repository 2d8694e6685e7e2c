// Titles decoded through iconv.
#include <iconv.h>

#include <cerrno>

#include "app/title_decoder.hpp"

namespace tonvert {
namespace {

class IconvTitleDecoder final : public TitleDecoder {
 public:
  IconvTitleDecoder(iconv_t conversion, bool code_page_932)
      : TitleDecoder(code_page_932), conversion_(conversion) {}
  IconvTitleDecoder(const IconvTitleDecoder&) = delete;
  IconvTitleDecoder& operator=(const IconvTitleDecoder&) = delete;
  ~IconvTitleDecoder() override { iconv_close(conversion_); }

 protected:
  std::optional<std::string> convert(std::string_view bytes) override {
    iconv(conversion_, nullptr, nullptr, nullptr, nullptr);
    std::string text;
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    for (;;) {
      // All the input, then the shift back to the initial state.
      char buffer[256];
      char* out = buffer;
      std::size_t out_left = sizeof buffer;
      const bool shifting_back = in_left == 0;
      const std::size_t result = shifting_back
                                     ? iconv(conversion_, nullptr, nullptr, &out, &out_left)
                                     : iconv(conversion_, &in, &in_left, &out, &out_left);
      text.append(buffer, static_cast<std::size_t>(out - buffer));
      if (result == static_cast<std::size_t>(-1)) {
        // EILSEQ: no character of the encoding; EINVAL: a sequence cut at
        // the end. E2BIG: the buffer is full, so go on.
        if (errno != E2BIG) return std::nullopt;
      } else if (shifting_back) {
        return text;
      }
    }
  }

 private:
  iconv_t conversion_;
};

}  // namespace

std::unique_ptr<TitleDecoder> system_title_decoder(std::string_view encoding) {
  // iconv's suffixes ("//IGNORE", "//TRANSLIT") would change what counts
  // as valid: a name with a '/' is no encoding here.
  if (encoding.empty() || encoding.find('/') != std::string_view::npos ||
      encoding.find('\0') != std::string_view::npos) {
    return nullptr;
  }
  const std::string name(encoding);
  const iconv_t conversion = iconv_open("UTF-8", name.c_str());
  if (conversion == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return std::make_unique<IconvTitleDecoder>(conversion, names_code_page_932(encoding));
}

}  // namespace tonvert
