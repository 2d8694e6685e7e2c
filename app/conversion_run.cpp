#include "app/conversion_run.hpp"

#include <array>
#include <memory>

#include "app/command_line.hpp"
#include "app/file_names.hpp"
#include "app/run_phases.hpp"
#include "app/song_files.hpp"
#include "formats/song_records.hpp"
#include "mml/midi_file.hpp"
#include "mml/part_state.hpp"
#include "mml/song_output.hpp"
#include "mml/song_writer.hpp"
#include "mml/timeline_recorder.hpp"
#include "mml/warning.hpp"

namespace tonvert {
namespace {

void print_cannot_open(Environment& environment, const std::string& path, std::string_view mode) {
  std::string message = "cannot open '";
  message.append(path).append("' for <").append(mode).append(">\n");
  environment.print(message);
}

void print_cannot(Environment& environment, std::string_view what, const std::string& path) {
  std::string message = "cannot ";
  message.append(what).append(" '").append(path).append("'\n");
  environment.print(message);
}

// Writes a song's MIDI file from its timeline, whole or not at all, its
// bytes made in `storage`. Returns false when it could not be written, which
// ends the run at once.
bool write_midi(SongFiles::Output midi_file, const Timeline& timeline, MidiFileStorage& storage,
                Environment& environment) {
  if (!midi_file.file) {
    print_cannot_open(environment, midi_file.path, "wb");
    return false;
  }
  if (!write_midi_file(timeline, *midi_file.file, storage) || !midi_file.file->commit()) {
    print_cannot(environment, "write", midi_file.path);
    return false;
  }
  return true;
}

// Writes one MML file per song record, each rendered straight into its
// file (with --faithful, the text that plays what the file holds), and with
// --midi its MIDI file beside it, from the same walk. A song's messages
// follow its MML file's open and come before the next song.
// Returns false when a file could not be written, which ends the run at
// once.
bool write_songs(const RunOpening& opening, SongFiles& files, const RunOptions& options,
                 Environment& environment) {
  const WalkMode mode = options.faithful ? WalkMode::faithful : WalkMode::standard;
  TimelineRecorder recorder;
  MidiFileStorage midi_bytes;  // each MIDI file's bytes, kept from song to song
  Collection& collection = *opening.collection;
  for (const SongEntry& song : opening.songs()) {
    if (song.ends_chain()) {
      environment.print(console_lines(std::array{chain_end_warning(song)}, {}));
      return true;
    }
    const auto [path, mml_file] = files.open(song.number, song.record.title(), ".mml");
    if (!mml_file) {
      print_cannot_open(environment, path, "w");
      return false;
    }
    SongOutput out(*mml_file);
    if (options.midi) {
      write_song(song, collection, out, recorder, mode);
    } else {
      write_song(song, collection, out, mode);
    }
    if (!out.mml.flush() || !mml_file->commit()) {
      print_cannot(environment, "write", path);
      return false;
    }
    environment.print(console_lines(out.warnings, song.record.title()));
    environment.flush_console();
    if (options.midi &&
        !write_midi(files.open(song.number, song.record.title(), ".mid"), recorder.timeline(), midi_bytes,
                    environment)) {
      return false;
    }
  }
  return true;
}

// Writes the voice table file for the voices the songs used, when the run
// read none. Its failures are reported and do not change the exit status.
void write_voice_table(const std::string& path, const RunOpening& opening, Environment& environment) {
  const std::optional<std::string> text =
      closing_voice_table_file(opening, opening.collection->used_voices);
  if (!text) return;
  const std::unique_ptr<OutputFile> file = environment.open_output(path);
  if (!file) {
    print_cannot_open(environment, path, "w");
    return;
  }
  if ((!text->empty() && !file->write(*text)) || !file->commit()) print_cannot(environment, "write", path);
}

int convert(const std::vector<std::string>& command_line, Environment& environment) {
  // Options before the music file; without any, argument 1 may ask for the
  // banner, the guide or the version instead.
  const CommandLine line = split_options(command_line);
  const std::vector<std::string>& arguments = line.arguments;
  if (line.error) {
    environment.print(*line.error);
    return 1;
  }
  // An encoding that the system does not know stops the run before any
  // file is read or made.
  std::unique_ptr<TitleDecoder> titles;
  if (line.options.title_encoding) {
    titles = environment.title_decoder(*line.options.title_encoding);
    if (!titles) {
      environment.print("tonvert: unknown title encoding '" + *line.options.title_encoding + "'\n");
      return 1;
    }
  }
  if (arguments.size() == command_line.size()) {
    if (const auto status = answer_command_line(arguments, environment)) return *status;
  } else if (arguments.empty()) {
    environment.print(usage_banner(environment.platform().message_line_end));
    return 1;
  }
  const RunPaths paths = derive_paths(
      arguments[0],
      arguments.size() > 1 ? std::optional<std::string_view>(arguments[1]) : std::nullopt,
      environment.platform());

  // The inputs stay loaded until the run ends; the songs are read in place.
  std::array<ReadResult, 3> loaded;
  const RunOpening opening =
      open_run(paths, environment.platform(), [&](RunInput which, const std::string& path) {
        ReadResult& file = loaded[static_cast<std::size_t>(which)] = environment.read_file(path);
        return InputFile{file.status, ByteView(file.bytes)};
      });
  environment.print(opening.messages);
  if (opening.stop != RunStop::none) return opening.status();

  if (!paths.output_directory.empty()) environment.make_directory(paths.output_directory);
  SongFiles files(environment, paths.output_directory, titles.get());
  if (!write_songs(opening, files, line.options, environment)) return 1;
  write_voice_table(paths.voice_table_file, opening, environment);
  return 0;
}

}  // namespace

int run_conversion(const std::vector<std::string>& arguments, Environment& environment) {
  const int status = convert(arguments, environment);
  // Messages that never reached the console make the run a failure, even
  // when every file was written.
  if (!environment.flush_console()) {
    environment.report_console_failure();
    return 1;
  }
  return status;
}

}  // namespace tonvert
