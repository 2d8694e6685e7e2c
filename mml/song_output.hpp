// Where one song goes: the MML file's text, on its way to the file; the
// warnings about the song's music data, in the order they arise; and the
// voices that the song's voice changes select.
#pragma once

#include <vector>

#include "formats/byte_sink.hpp"
#include "formats/text_out.hpp"
#include "formats/voice_table.hpp"
#include "mml/warning.hpp"

namespace tonvert {

struct SongOutput {
  explicit SongOutput(ByteSink& file) : mml(file) {}
  TextOut mml;
  std::vector<Warning> warnings;
  UsedVoices voices{};
};

}  // namespace tonvert
