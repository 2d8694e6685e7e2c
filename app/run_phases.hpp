// A conversion run in three phases, shared by every front end: the command
// line (app/conversion_run.cpp), the page's open collection
// (web/bindings/session.cpp) and tonvert-dump.
//
//   open      open_run: the input files in run order (music file, voice
//             bank, voice table file), the messages about them and the
//             header check, the status when the run stops there, and the
//             collection that its songs share.
//   per song  for each entry of RunOpening::songs(), write_song
//             (mml/song_writer.hpp): the song's MML text, its warnings and
//             the voices it selects, and with a recorder its timeline.
//   end       closing_voice_table_file: the voice table file that a run
//             writes when it read none.
//
// The phases decide; the front end owns the files: where the inputs come
// from, where the MML files go and when the console is written.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/environment.hpp"
#include "app/file_names.hpp"
#include "app/platform.hpp"
#include "formats/byte_view.hpp"
#include "formats/song_records.hpp"
#include "mml/collection.hpp"

namespace tonvert {

enum class RunInput { music_file, voice_bank, voice_table_file };

// An input file as the run finds it: its bytes, which stay where they are
// for as long as the run's songs are written, or why there are none.
struct InputFile {
  ReadStatus status = ReadStatus::cannot_open;
  ByteView bytes;
};

// Finds an input at its path. The run asks for each input once, in run
// order, and asks no further once one stops it.
using FindInput = std::function<InputFile(RunInput which, const std::string& path)>;

// Why a run ends before its songs.
enum class RunStop {
  none,
  no_music_file,           // the music file cannot be opened
  unreadable_music_file,   // it opens, but cannot be read whole
  no_voice_bank,
  unreadable_voice_bank,
  unreadable_voice_table,  // a voice table file that opens but cannot be read whole
  not_music,               // no "MSC" and zero byte at the start
  header_cut,              // the magic, but less than the 16-byte header
};

struct RunOpening {
  RunStop stop = RunStop::none;
  // The console text of the opening ("\n" line ends): the open messages of
  // the inputs and the header check's message.
  std::string messages;
  // A voice table file was read; otherwise the run writes one at its end.
  bool voice_table_read = false;
  // The music file, once its header is accepted; empty otherwise.
  ByteView music;
  // The voice bank and the voice table, as the songs share them.
  std::unique_ptr<Collection> collection = std::make_unique<Collection>();

  // The exit status when the run stops here: 1; 0 when it goes on.
  int status() const { return stop == RunStop::none ? 0 : 1; }
  // The song records the run writes: none when it stops here.
  SongRecords songs() const { return SongRecords(music); }
};

// The open phase: asks for each input in run order and stops at the first
// that fails it. A voice table file that cannot be opened is no fault: the
// run goes on with the empty table and writes one at its end.
RunOpening open_run(const RunPaths& paths, const Platform& platform, const FindInput& find);

// The end phase: the bytes of the voice table file that the run writes for
// the voices its songs used, when it read none; none when it read one.
std::optional<std::string> closing_voice_table_file(const RunOpening& opening, const UsedVoices& used);

}  // namespace tonvert
