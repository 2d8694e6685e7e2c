// A readable listing of a music file: the header, every song record, every
// part record with its flags, and every event with its offset, its bytes and
// what it means. Faults of the file's structure are marked where they are,
// with the words of the converter's warnings ("*** ..."), found by the same
// record walk, so that the listing and the converter always agree.
#pragma once

#include <optional>
#include <string>

#include "app/title_decoder.hpp"
#include "formats/byte_view.hpp"
#include "formats/voice_bank.hpp"

namespace tonvert {

// The listing of `music`, lines ending in "\n". With a voice bank, voice
// changes also show the voice name the converter writes for them. With a
// title decoder (--title-encoding), each title is shown as its text and its
// MML file named as tonvert names it with the same option; a title that
// does not decode is shown as its bytes, with them in hex after it.
std::string music_listing(ByteView music, std::optional<VoiceBank> voice_bank = std::nullopt,
                          TitleDecoder* titles = nullptr);

}  // namespace tonvert
