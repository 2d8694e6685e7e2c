// What every song of a collection shares while it is converted: the voice
// bank that names the voices, the voice table that the voice table file
// filled, and the voices the songs have selected so far. The run builds one
// after loading the files and hands it to each song.
#pragma once

#include "formats/voice_bank.hpp"
#include "formats/voice_table.hpp"

namespace tonvert {

struct Collection {
  VoiceBank voice_bank{};
  VoiceTable voices{};
  UsedVoices used_voices{};
};

}  // namespace tonvert
