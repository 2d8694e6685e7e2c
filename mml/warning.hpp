// Warnings about the music data, as values: what the song's output carries,
// what the page and tonvert-dump read, and what the console prints through
// the one formatter below, "*** <words> in [<title>] part#<n>", or
// "*** <words> in song#<n>" for a warning about a song record. None stops a
// conversion.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/song_records.hpp"

namespace tonvert {

enum class WarningKind : std::uint8_t {
  fix_natural,           // an accidental against the key, written as a natural
  skip_loop_start,       // a guarded loop start whose loop end is not ahead: not written
  cut_event,             // the part's last event does not fit in what is left of it
  missing_part_record,   // the part's head lies outside its song record
  bad_part_record_size,  // the part's record size is below its head
  part_record_cut,       // the part runs past its song record
  song_record_cut,       // the song runs past the end of the file
  missing_song_record,   // the song's head lies outside the file
  bad_song_record_size,  // the song's record size is below its head
};

// What each kind is called: its words in the warning, the name the page
// knows it by, and whether it names a part or a song.
struct WarningKindName {
  WarningKind kind;
  std::string_view words;
  std::string_view name;
  bool about_part;
};

inline constexpr std::array<WarningKindName, 9> warning_kinds = {{
    {WarningKind::fix_natural, "fix natural", "fixNatural", true},
    {WarningKind::skip_loop_start, "skip '['", "skipLoopStart", true},
    {WarningKind::cut_event, "cut event at the end of the part", "cutEvent", true},
    {WarningKind::missing_part_record, "missing part record", "missingPartRecord", true},
    {WarningKind::bad_part_record_size, "bad part record size", "badPartRecordSize", true},
    {WarningKind::part_record_cut, "part record cut at the end of its song", "partRecordCut", true},
    {WarningKind::song_record_cut, "song record cut at the end of the file", "songRecordCut", false},
    {WarningKind::missing_song_record, "missing song record", "missingSongRecord", false},
    {WarningKind::bad_song_record_size, "bad song record size", "badSongRecordSize", false},
}};

constexpr const WarningKindName& name_of(WarningKind kind) {
  return warning_kinds[static_cast<std::size_t>(kind)];
}

struct Warning {
  WarningKind kind;
  int song = 0;  // the song number, from 1
  int part = 0;  // the part number, from 1; 0 for a warning about a song record
  // What the kind needs besides: for fix natural the pitch byte as the file
  // holds it; for a cut event its offset in the part's event stream; for a
  // part record's fault where the record starts in its song record.
  std::uint8_t pitch = 0;
  std::size_t at = 0;
};

// The warning about a song record that ends the chain of song records: it
// is missing, or its size is below its head.
inline Warning chain_end_warning(const SongEntry& song) {
  return {.kind = song.fault == RecordFault::missing ? WarningKind::missing_song_record
                                                     : WarningKind::bad_song_record_size,
          .song = song.number};
}

// Appends the warning's text, without a line end. `title` stands between
// the brackets as it is given: the console gives the song title's bytes.
void append_warning(std::string& text, const Warning& warning, std::string_view title);

// The console's lines for a song's warnings, in order, each ending in "\n".
std::string console_lines(std::span<const Warning> warnings, std::string_view title);

}  // namespace tonvert
