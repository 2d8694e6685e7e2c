// Where one song goes: the MML file's text, on its way to the file; the
// messages for the console ("\n" line ends) in the order they arise; and the
// voices that the song's voice changes select.
#pragma once

#include <string>

#include "formats/byte_sink.hpp"
#include "formats/text_out.hpp"
#include "formats/voice_table.hpp"

namespace tonvert {

struct SongOutput {
  explicit SongOutput(ByteSink& file) : mml(file) {}
  TextOut mml;
  std::string console;
  UsedVoices voices{};
};

}  // namespace tonvert
