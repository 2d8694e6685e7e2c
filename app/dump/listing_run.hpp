// How tonvert-dump opens a music file: with the opening of the converter's
// own run (app/run_phases.hpp), so that the listings see the songs, the
// voice bank and the voice table that a conversion sees. Unlike a
// conversion it needs no voice bank (without one no voice has a name) and
// says nothing about a missing file; the listings say what they need to.
#pragma once

#include <optional>
#include <string_view>

#include "app/run_phases.hpp"
#include "formats/byte_view.hpp"

namespace tonvert {

inline RunOpening open_for_listing(ByteView music, std::optional<ByteView> voice_bank,
                                   std::optional<ByteView> voice_table_file) {
  const RunPaths paths = derive_paths("listed.msc", std::nullopt);
  return open_run(paths, posix_platform, [&](RunInput which, const std::string&) {
    switch (which) {
      case RunInput::music_file:
        return InputFile{ReadStatus::read, music};
      case RunInput::voice_bank:
        return InputFile{ReadStatus::read, voice_bank.value_or(ByteView())};
      case RunInput::voice_table_file:
        break;
    }
    return voice_table_file ? InputFile{ReadStatus::read, *voice_table_file} : InputFile{};
  });
}

}  // namespace tonvert
