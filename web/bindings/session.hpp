// A collection kept open for the page: the music file and the voice bank
// stay in memory, the song records are indexed once, and each song is
// rendered on its own against the collection's voice table, which the page
// sets and changes. A change of the table makes stale only the songs it can
// change; rendered again, the songs give what one conversion run gives for
// the same inputs: the same MML files in the same order, the same messages,
// status and voice table file.
//
// It runs the phases of a conversion run (app/run_phases.hpp) as the
// command line does: the opening, again whenever the voice table file comes
// or goes; each song of the chain, when the page asks for it; the end, for
// the run's result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_names.hpp"
#include "app/run_phases.hpp"
#include "formats/song_records.hpp"
#include "mml/collection.hpp"
#include "mml/part_state.hpp"
#include "mml/timeline.hpp"
#include "mml/timeline_recorder.hpp"
#include "mml/warning.hpp"
#include "web/bindings/mml_positions.hpp"
#include "web/bindings/web_conversion.hpp"

namespace tonvert::web {

// A song record and what its last rendering made.
struct SongSlot {
  SongEntry entry;           // its number, record and whether the file cuts it
  std::string file_name;     // the MML file's name, as the run names it
  bool stale = true;         // not rendered with the table as it stands
  std::string mml;           // the MML file
  std::vector<Warning> warnings;  // the song's warnings, in the run's order
  UsedVoices voices{};       // the voices its voice changes select
};

// What a change of the voice table did.
struct TableChange {
  std::vector<int> voices;  // the voice numbers whose entries changed
  int made_stale = 0;       // songs that were rendered and are stale now
};

// Some of the songs, for one of several sessions that share a collection
// (the page's workers): the music file input holds the file's 16-byte
// header and then the records from that of song `first` (its index, from
// 0) on, and the session has at most `count` songs.
struct SongRange {
  std::size_t first = 0;
  std::size_t count = static_cast<std::size_t>(-1);
  bool whole() const { return first == 0 && count == static_cast<std::size_t>(-1); }
};

// What the songs after this session's range, in other sessions, add to
// the run: their console lines (and the end of the song record chain's)
// and the voices they select.
struct RunTail {
  std::string console;
  UsedVoices voices{};
};

class Session {
 public:
  enum class Input { music_file, voice_bank };

  // name: the collection's base name, as for convert_in_memory.
  explicit Session(std::string_view name);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The buffer of an input, made `size` bytes long, to be filled before
  // open(), or as it is. Either ends the collection that is open, whose
  // songs read the buffers in place: its songs are gone (song_count() is 0)
  // until open() takes the inputs again.
  Bytes& input(Input which, std::size_t size);
  Bytes& input(Input which);
  // The music file input's first `size` bytes are in place, to stay as
  // they are until it is sized again: its content hash is made over them
  // now, so that a caller filling the input as the file is read hashes it
  // meanwhile. open() hashes whatever is left.
  void filled(std::size_t size);

  // Takes the inputs as given (a file not given is not there), indexes the
  // songs and starts with no voice table file. Every song is stale. With a
  // range, the songs are those of the range, numbered and named as in the
  // whole file, and the content hash is not made.
  void open(bool music_given, bool bank_given, SongRange range = {});

  // Sets the voice table from a voice table file's bytes, or none: the run
  // has no voice table file, so it writes one. Songs whose output the change
  // can alter become stale: those that select a changed voice, and every
  // song when voice 0's offsets change (voice 0 is each part's voice until
  // its first voice change).
  TableChange set_voice_table(std::optional<std::string_view> file);

  // Why the run stops before its songs; none once they are indexed.
  RunStop stop_reason() const { return opening_.stop; }
  int declared_songs() const { return declared_songs_; }
  // How the song record chain ends before the header's song count, when it
  // does: the warning about the record that is missing or has a bad size,
  // from which on no song is written.
  const std::optional<Warning>& chain_end() const { return chain_end_; }
  const std::string& base_name() const { return base_; }
  // A 64-bit FNV-1a hash of the music file, in 16 hex digits ("" when
  // there is no music file): the key of what the page keeps per collection.
  const std::string& content_hash() const { return content_hash_; }

  std::size_t song_count() const { return songs_.size(); }
  const SongSlot& song(std::size_t index) const { return songs_[index]; }
  std::size_t stale_count() const;
  // Whether each song keeps its MML file after rendering (the default), or
  // none does, for a caller that keeps the files itself or not at all: the
  // session then holds one MML file, the one rendered last, and mml()
  // renders a song's file again when it is not that one. result() needs
  // them kept.
  void keep_mml(bool keep);

  // Whether the songs are rendered as `tonvert --faithful` writes them: MML
  // that plays what the music file holds (the timelines and MIDI files
  // follow). A change makes every rendered song stale; returns how many.
  int set_faithful(bool faithful);
  bool faithful() const { return mode_ == WalkMode::faithful; }

  // The first stale song from `from` on (wrapping around), or song_count().
  std::size_t next_stale(std::size_t from) const;
  // Renders the song when it is stale.
  const SongSlot& render(std::size_t index);
  // The song's MML file with the table as it stands, the song rendered
  // first when stale. In a session that keeps no MML files it is rendered
  // again when it is not the file rendered last (the same bytes: a song
  // that is not stale renders as it did), and valid until the next render
  // or mml().
  std::string_view mml(std::size_t index);
  void render_stale();
  // The song's timeline as its MML file plays with the voice table as it
  // stands (the table's octave and volume offsets reach its notes), in the
  // mode the session renders in, valid until the next call. Made on request
  // from the song's record, whether the song is stale or not; nothing of it
  // is kept.
  const Timeline& timeline(std::size_t index);
  // The same, with each part's pieces (TimelinePart::pieces), and where its
  // notes, rests, bars and warnings stand in the MML file the song has
  // with the table as it stands (from the same walk). The warnings are the
  // song's, in the order of SongSlot::warnings: a cut record's first.
  const Timeline& timeline(std::size_t index, SongPositions& positions);
  // The song's MIDI file: the bytes `tonvert --midi` (with --faithful in a
  // faithful session) writes for it with the same voice table file. Valid
  // until the next call: the session keeps the buffer, and its capacity,
  // from song to song.
  std::string_view midi_file(std::size_t index);


  // Songs rendered since open(); for checks of what an edit touched.
  long renders() const { return renders_; }

  const VoiceBank& voice_bank() const { return opening_.collection->voice_bank; }
  // The voices the rendered songs select.
  UsedVoices used_voices() const;

  // The run's result; every song must be rendered (render_stale()).
  // Without `with_files`, the status, console and voice table file alone;
  // with a tail, the run of the whole collection whose later songs it holds.
  WebRun result(bool with_files = true, const RunTail& tail = {}) const;
  // What this session's songs add to the run's console: their warnings'
  // lines, and the line for where the record chain ends when it ends in
  // them. For the RunTail of a session of earlier songs.
  std::string console_part() const;

 private:
  // The run's opening over the inputs as given, with this voice table file.
  RunOpening open_inputs(std::optional<std::string_view> table) const;
  // Drops the songs and what the opening made of the inputs.
  void close_collection();

  std::string base_;
  RunPaths paths_;
  Bytes music_;
  Bytes bank_;
  bool music_given_ = false;
  bool bank_given_ = false;
  std::string content_hash_;
  std::uint64_t music_hash_ = 0xcbf29ce484222325ULL;  // FNV-1a of the music file input's first music_hashed_ bytes
  std::size_t music_hashed_ = 0;

  RunOpening opening_;
  int declared_songs_ = 0;
  std::optional<Warning> chain_end_;

  std::vector<SongSlot> songs_;
  long renders_ = 0;
  TimelineRecorder recorder_;  // keeps its storage from song to song
  bool keep_mml_ = true;
  // Without keep_mml_: the MML file rendered last, and whose it is (none:
  // songs_.size() or more). Its capacity stays from song to song.
  std::string last_mml_;
  std::size_t last_mml_song_ = static_cast<std::size_t>(-1);
  std::string midi_;  // the MIDI file made last
  WalkMode mode_ = WalkMode::standard;
};

}  // namespace tonvert::web
