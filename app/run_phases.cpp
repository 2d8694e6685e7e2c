#include "app/run_phases.hpp"

#include <string_view>

#include "formats/byte_sink.hpp"
#include "formats/music_file.hpp"
#include "formats/text_out.hpp"
#include "formats/voice_table.hpp"

namespace tonvert {
namespace {

void cannot_open(std::string& messages, const std::string& path, std::string_view mode) {
  messages.append("cannot open '").append(path).append("' for <").append(mode).append(">\n");
}

void cannot_read(std::string& messages, const std::string& path) {
  messages.append("cannot read '").append(path).append("'\n");
}

// Asks for one input; says what went wrong when it is not there whole.
InputFile find_input(RunInput which, const std::string& path, std::string_view mode,
                     const FindInput& find, std::string& messages) {
  const InputFile file = find(which, path);
  if (file.status == ReadStatus::cannot_open) cannot_open(messages, path, mode);
  if (file.status == ReadStatus::cannot_read) cannot_read(messages, path);
  return file;
}

}  // namespace

RunOpening open_run(const RunPaths& paths, const Platform& platform, const FindInput& find) {
  RunOpening opening;
  std::string& messages = opening.messages;

  const InputFile music = find_input(RunInput::music_file, paths.music_file, "rb", find, messages);
  if (music.status != ReadStatus::read) {
    opening.stop = music.status == ReadStatus::cannot_open ? RunStop::no_music_file
                                                           : RunStop::unreadable_music_file;
    return opening;
  }
  const InputFile bank = find_input(RunInput::voice_bank, paths.voice_bank, "rb", find, messages);
  if (bank.status != ReadStatus::read) {
    opening.stop = bank.status == ReadStatus::cannot_open ? RunStop::no_voice_bank
                                                          : RunStop::unreadable_voice_bank;
    return opening;
  }
  Collection& collection = *opening.collection;
  collection.voice_bank = VoiceBank(bank.bytes);

  // A voice table file that opens but cannot be read whole stops the run
  // before anything is made, so that the user's file is never replaced.
  const InputFile table =
      find_input(RunInput::voice_table_file, paths.voice_table_file, "r", find, messages);
  if (table.status == ReadStatus::cannot_read) {
    opening.stop = RunStop::unreadable_voice_table;
    return opening;
  }
  if (table.status == ReadStatus::read) {
    read_voice_table_file(table.bytes.chars(), collection.voices);
    opening.voice_table_read = true;
  }

  // A file that is no music file creates nothing: no directory, and no
  // voice table file that later runs would trust.
  if (!has_music_magic(music.bytes)) {
    messages.append("Illegual OSTREL music file header!").append(platform.message_line_end);
    opening.stop = RunStop::not_music;
    return opening;
  }
  if (music.bytes.size() < file_header_size) {
    messages.append("OSTREL music file too short for its header (")
        .append(std::to_string(music.bytes.size()))
        .append(" of 16 bytes)!\n");
    opening.stop = RunStop::header_cut;
    return opening;
  }
  opening.music = music.bytes;
  return opening;
}

std::optional<std::string> closing_voice_table_file(const RunOpening& opening, const UsedVoices& used) {
  if (opening.voice_table_read) return std::nullopt;
  StringSink sink;
  TextOut text(sink);
  write_voice_table_file(opening.collection->voice_bank, used, text);
  text.flush();
  return std::move(sink.text);
}

}  // namespace tonvert
