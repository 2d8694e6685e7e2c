// A collection kept open for the page: the music file and the voice bank stay
// in memory, the song records are indexed once, and each song is rendered on
// its own with write_song against the collection's voice table, which the
// page sets and changes. A change of the table makes stale only the songs
// it can change; rendered again, the songs give what one conversion run
// gives for the same inputs: the same MML files in the same order, the same
// messages, status and voice table file.
//
// The run's messages before its songs (a file that cannot be opened, the
// voice table file's open message on a first run, the header check) come
// from the conversion run itself, run on the music file's header alone with
// its song count set to 0; the song loop is the run's, song by song.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/music_file.hpp"
#include "mml/collection.hpp"
#include "mml/timeline.hpp"
#include "mml/timeline_recorder.hpp"
#include "web/bindings/web_conversion.hpp"

namespace tonvert::web {

// Why a run ends before its first song, as the run's first message says.
enum class StopReason {
  none,
  no_music_file,   // the music file is not there
  no_voice_bank,   // the voice bank is not there
  not_music,       // the file does not start with the music file magic
  header_cut,      // the magic, but less than the 16 bytes of the header
};

// How the song record chain ends before the header's song count: the record
// of song `number` is missing or has a bad size, and neither it nor any
// later song is written.
enum class ChainEnd { complete, missing, bad_size };

// One line of a song's messages. A warning about the music data names its
// part ("*** fix natural in [Title] part#2") or its song ("*** song record
// cut at the end of the file in song#3"); `what` is the text between "*** "
// and " in ". A line in neither form keeps `what` empty.
struct SongWarning {
  std::string what;
  int part = 0;      // the part number; 0 when the line names the song
  std::string line;  // the whole line, without its "\n"
};

// A song record and what its last rendering made.
struct SongSlot {
  int number = 0;
  SongRecord record{ByteView{}};
  bool cut = false;          // the file ends inside the record
  std::string file_name;     // the MML file's name, as the run names it
  bool stale = true;         // not rendered with the table as it stands
  std::string mml;           // the MML file
  std::string console;       // the song's messages, in the run's order
  UsedVoices voices{};       // the voices its voice changes select
};

// What a change of the voice table did.
struct TableChange {
  std::vector<int> voices;  // the voice numbers whose entries changed
  int made_stale = 0;       // songs that were rendered and are stale now
};

class Session {
 public:
  enum class Input { music_file, voice_bank };

  // name: the collection's base name, as for convert_in_memory.
  explicit Session(std::string_view name);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The buffer of an input, made `size` bytes long, to be filled before
  // open().
  Bytes& input(Input which, std::size_t size);
  Bytes& input(Input which) { return which == Input::music_file ? music_ : bank_; }

  // Takes the inputs as given (a file not given is not there), indexes the
  // songs and starts with no voice table file. Every song is stale.
  void open(bool music_given, bool bank_given);

  // Sets the voice table from a voice table file's bytes, or none: the run
  // has no voice table file, so it writes one. Songs whose output the change
  // can alter become stale: those that select a changed voice, and every
  // song when voice 0's offsets change (voice 0 is each part's voice until
  // its first voice change).
  TableChange set_voice_table(std::optional<std::string_view> file);

  StopReason stop_reason() const { return stop_reason_; }
  int declared_songs() const { return declared_songs_; }
  ChainEnd chain_end() const { return chain_end_; }
  int chain_end_song() const { return chain_end_song_; }
  const std::string& base_name() const { return base_; }
  // A 64-bit FNV-1a hash of the music file, in 16 hex digits ("" when
  // there is no music file): the key of what the page keeps per collection.
  const std::string& content_hash() const { return content_hash_; }

  std::size_t song_count() const { return songs_.size(); }
  const SongSlot& song(std::size_t index) const { return songs_[index]; }
  std::size_t stale_count() const;
  // Whether each song keeps its MML file after rendering (the default), or
  // only the song rendered last does, for a caller that keeps the files
  // itself. result() needs them kept.
  void keep_mml(bool keep) { keep_mml_ = keep; }

  // The first stale song from `from` on (wrapping around), or song_count().
  std::size_t next_stale(std::size_t from) const;
  // Renders the song when it is stale.
  const SongSlot& render(std::size_t index);
  void render_stale();
  // The song's messages, line by line.
  std::vector<SongWarning> warnings(std::size_t index) const;
  // The song's timeline as its MML file plays with the voice table as it
  // stands (the table's octave and volume offsets reach its notes), valid
  // until the next call. Made on request from the song's record, whether
  // the song is stale or not; nothing of it is kept.
  const Timeline& timeline(std::size_t index);
  // The song's MIDI file: the bytes `tonvert --midi` writes for it with the
  // same voice table file.
  std::string midi_file(std::size_t index);

  // Songs rendered since open(); for checks of what an edit touched.
  long renders() const { return renders_; }

  const VoiceBank& voice_bank() const { return collection_.voice_bank; }
  // The voices the rendered songs select.
  UsedVoices used_voices() const;

  // The run's result; every song must be rendered (render_stale()).
  // Without `with_files`, the status, console and voice table file alone.
  WebRun result(bool with_files = true) const;

 private:
  void run_prelude();

  std::string base_;
  Bytes music_;
  Bytes bank_;
  bool music_given_ = false;
  bool bank_given_ = false;
  bool table_given_ = false;
  std::string content_hash_;

  int prelude_status_ = 0;
  std::string prelude_console_;
  StopReason stop_reason_ = StopReason::none;
  int declared_songs_ = 0;
  ChainEnd chain_end_ = ChainEnd::complete;
  int chain_end_song_ = 0;
  std::string chain_end_message_;

  Collection collection_;
  std::vector<SongSlot> songs_;
  long renders_ = 0;
  TimelineRecorder recorder_;  // keeps its storage from song to song
  bool keep_mml_ = true;
  std::size_t last_rendered_ = 0;
};

}  // namespace tonvert::web
