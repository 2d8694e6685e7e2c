/*
 * Checks one fuzzer input by converting it several ways in memory and comparing the runs.
 * split_input cuts the raw fuzz bytes into a voice bank, an optional voice table file and a music
 * file, and join_input builds those bytes back. check_conversion then runs the listing and the
 * plain, --midi and --faithful conversions through MemoryEnvironment, and returns the first fault
 * it finds as text, or an empty string. The helpers in the anonymous namespace each verify one
 * property: MIDI chunk layout, timeline limits, warning counts against the listing, an output size
 * bound, and that cutting the music file after whole songs leaves the earlier songs' files
 * unchanged.
 */
#include "tests/fuzz/conversion_check.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/conversion_run.hpp"
#include "app/dump/music_listing.hpp"
#include "app/memory_environment.hpp"
#include "formats/music_file.hpp"
#include "formats/song_records.hpp"
#include "formats/voice_table.hpp"
#include "formats/byte_sink.hpp"
#include "mml/collection.hpp"
#include "mml/part_state.hpp"
#include "mml/song_output.hpp"
#include "mml/song_writer.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert::fuzz {
namespace {

// Reads a little-endian 16-bit length at `at`, or 0 when the two bytes lie past `size`; bytes
// 0x10, 0x02 give 0x0210 = 528.
std::size_t read_length(const std::uint8_t* data, std::size_t at, std::size_t size) {
  if (at + 2 > size) return 0;
  return static_cast<std::size_t>(data[at] | data[at + 1] << 8);
}

// Runs one conversion on a fresh environment holding the inputs as f.msc, f.vce and, when present,
// f.vct, with "f" appended as the last argument; the run's status is dropped, and callers compare
// the environments' files and console.
MemoryEnvironment convert(const InputFiles& files, const std::vector<std::uint8_t>& music_file,
                          std::vector<std::string> options) {
  MemoryEnvironment environment;
  environment.files["f.msc"] = music_file;
  environment.files["f.vce"] = files.voice_bank;
  if (files.voice_table_file) environment.files["f.vct"] = *files.voice_table_file;
  options.push_back("f");
  run_conversion(options, environment);
  return environment;
}

// True for paths longer than ".mid" itself that end with it.
bool is_midi(const std::string& path) { return path.size() > 4 && path.ends_with(".mid"); }

// Reads `width` bytes from `at`, most significant first; nothing here checks the bounds, so
// callers must.
std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// A MIDI file's chunks: the header (format 1, division 48) and as many
// track chunks as it declares, each ending with End of Track, filling the
// file exactly. Empty when they do.
std::string midi_structure_fault(const std::vector<std::uint8_t>& bytes) {
  // Needs at least the 14-byte header chunk, with "MThd", length field 6, format 1 and division
  // 48.
  if (bytes.size() < 14 || std::string(bytes.begin(), bytes.begin() + 4) != "MThd" ||
      big_endian(bytes, 4, 4) != 6 || big_endian(bytes, 8, 2) != 1 || big_endian(bytes, 12, 2) != 48) {
    return "no format 1 header of division 48";
  }
  const std::uint32_t tracks = big_endian(bytes, 10, 2);
  std::size_t at = 14;
  for (std::uint32_t track = 0; track < tracks; ++track) {
    // `at` never passes the file's size here, so the subtraction cannot wrap; fewer than 8 bytes
    // left means no room for a chunk header.
    if (bytes.size() - at < 8 || std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4) != "MTrk") {
      return "track " + std::to_string(track) + " is missing";
    }
    const std::size_t length = big_endian(bytes, at + 4, 4);
    at += 8;
    // A track needs the three bytes FF 2F 00 at its very end; a length running past the file's end
    // fails before those bytes are read.
    if (bytes.size() - at < length || length < 3 || bytes[at + length - 3] != 0xFF ||
        bytes[at + length - 2] != 0x2F || bytes[at + length - 1] != 0) {
      return "track " + std::to_string(track) + " does not end with End of Track";
    }
    at += length;
  }
  // Trailing bytes after the declared tracks are a fault; empty means the tracks fill the file
  // exactly.
  return at == bytes.size() ? "" : "bytes after the last track";
}

// Every song's timeline stays within its limits.
std::string timeline_fault(const InputFiles& files) {
  const ByteView file(files.music_file);
  // A file without the magic or shorter than its header has no songs to walk, so it counts as no
  // fault.
  if (!has_music_magic(file) || file.size() < file_header_size) return "";
  // Unlike the collection in raised_warnings, this one is also given the voice table file when
  // there is one.
  auto collection = std::make_unique<Collection>();
  collection->voice_bank = VoiceBank(ByteView(files.voice_bank));
  if (files.voice_table_file) {
    const auto& table = *files.voice_table_file;
    read_voice_table_file(std::string_view(reinterpret_cast<const char*>(table.data()), table.size()),
                          collection->voices);
  }
  for (const SongEntry& song : SongRecords(file)) {
    // Songs are walked in record order, stopping at the record that ends the chain.
    if (song.ends_chain()) break;
    // Both walk modes must stay within the note and tick limits.
    for (const WalkMode mode : {WalkMode::standard, WalkMode::faithful}) {
      const Timeline timeline = song_timeline(song.record, *collection, mode);
      if (timeline.note_count() > timeline_note_limit) return "a timeline holds more notes than its limit";
      for (const TimelinePart& part : timeline.parts) {
        if (part.end > timeline_tick_limit) return "a timeline part ends beyond its tick limit";
      }
    }
  }
  return "";
}

// Counts of the two warning kinds that the listing also marks.
struct RaisedWarnings {
  std::size_t fix_natural = 0;
  std::size_t skip_loop_start = 0;
};

// The warnings that the songs' walks raise, song by song as the run
// renders them.
RaisedWarnings raised_warnings(const InputFiles& files) {
  RaisedWarnings raised;
  const ByteView file(files.music_file);
  if (!has_music_magic(file) || file.size() < file_header_size) return raised;
  auto collection = std::make_unique<Collection>();
  collection->voice_bank = VoiceBank(ByteView(files.voice_bank));
  for (const SongEntry& song : SongRecords(file)) {
    if (song.ends_chain()) break;
    // Each song is written into a throwaway string sink; only the warnings its output collects are
    // kept.
    StringSink sink;
    SongOutput out(sink);
    write_song(song, *collection, out);
    for (const Warning& warning : out.warnings) {
      if (warning.kind == WarningKind::fix_natural) ++raised.fix_natural;
      if (warning.kind == WarningKind::skip_loop_start) ++raised.skip_loop_start;
    }
  }
  return raised;
}

// Length of the longest voice text in the voice table file, 0 without one; it scales the output
// bound in check_conversion.
std::size_t longest_voice_text(const InputFiles& files) {
  if (!files.voice_table_file) return 0;
  VoiceTable table;
  const auto& bytes = *files.voice_table_file;
  read_voice_table_file(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        table);
  std::size_t longest = 0;
  for (const auto& entry : table) {
    if (entry.text) longest = std::max(longest, entry.text->size());
  }
  return longest;
}

// The lines of `text` that start a warning with these words, after any
// indent.
std::size_t warning_lines(std::string_view text, std::string_view what) {
  // For `what` "fix natural" this matches a line such as "*** fix natural in [One] part#1".
  const std::string start = "*** " + std::string(what) + " in [";
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t stop = text.find('\n', at);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view line = text.substr(at, stop - at);
    // A line of only spaces gives npos, which min clamps to the line's length, so the line becomes
    // empty instead of throwing.
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(' ')));
    if (line.starts_with(start)) ++count;
    // After the last line, stop + 1 passes the size and ends the loop.
    at = stop + 1;
  }
  return count;
}

// Counts what the run wrote: the console text, the files under "f/" other than MIDI files, and
// f.vct; the inputs f.msc and f.vce are not counted.
std::size_t written_bytes(const MemoryEnvironment& environment) {
  std::size_t total = environment.console.size();
  for (const auto& [path, bytes] : environment.files) {
    if ((path.rfind("f/", 0) == 0 && !is_midi(path)) || path == "f.vct") total += bytes.size();
  }
  return total;
}

// The end of the k-th song record when songs 1 to k lie whole in the file.
std::optional<std::size_t> end_of_song(const std::vector<std::uint8_t>& music_file, int k) {
  const ByteView file(music_file);
  // Gives nothing when the header lacks the magic or the file declares fewer than k songs.
  if (!has_music_magic(file) || file.size() < file_header_size || song_count(file) < k) return {};
  std::size_t end = file_header_size;
  for (const SongEntry& song : SongRecords(file)) {
    // A faulty record among songs 1 to k means they are not all whole, so no end is given.
    if (song.fault != RecordFault::none) return {};
    // song.next is where the following record starts, so cutting there keeps this song whole.
    end = song.next;
    if (song.number == k) break;
  }
  return end;
}

int whole_songs(const std::vector<std::uint8_t>& music_file) {
  int k = 0;
  while (k < 4096 && end_of_song(music_file, k + 1)) ++k;
  return k;
}

}  // namespace

InputFiles split_input(const std::uint8_t* data, std::size_t size) {
  InputFiles files;
  // Fewer than 5 bytes cannot hold the flag and the two lengths, so all of them become the music
  // file, with an empty bank and no table.
  if (size < 5) {
    files.music_file.assign(data, data + size);
    return files;
  }
  // Bit 0 of byte 0 says whether a voice table file is present; bytes 1-2 and 3-4 hold the bank
  // and table lengths.
  const bool has_table = (data[0] & 1) != 0;
  std::size_t at = 5;
  // Each length is clamped to the bytes left; with 20 bytes and a bank length of 100 the bank
  // takes the last 15 bytes, leaving nothing for the table or music file.
  const std::size_t bank_length = std::min(read_length(data, 1, size), size - at);
  files.voice_bank.assign(data + at, data + at + bank_length);
  at += bank_length;
  const std::size_t table_length = std::min(read_length(data, 3, size), size - at);
  if (has_table) files.voice_table_file.emplace(data + at, data + at + table_length);
  // The table's bytes are skipped even when the flag is clear, so they then belong to neither
  // piece.
  at += table_length;
  files.music_file.assign(data + at, data + size);
  return files;
}

// Builds the bytes split_input reads back: the flag, the two little-endian lengths, the bank, the
// table, then the music file.
std::vector<std::uint8_t> join_input(const InputFiles& files) {
  const auto& table = files.voice_table_file;
  // Lengths are capped at 0xFFFF to fit two bytes, so a longer bank or table is cut to that size.
  const std::size_t bank = std::min<std::size_t>(files.voice_bank.size(), 0xFFFF);
  // Without a table its length is written as 0, so split_input skips nothing.
  const std::size_t table_size = table ? std::min<std::size_t>(table->size(), 0xFFFF) : 0;
  std::vector<std::uint8_t> out = {
      static_cast<std::uint8_t>(table ? 1 : 0), static_cast<std::uint8_t>(bank & 0xFF),
      static_cast<std::uint8_t>(bank >> 8), static_cast<std::uint8_t>(table_size & 0xFF),
      static_cast<std::uint8_t>(table_size >> 8)};
  out.reserve(out.size() + bank + table_size + files.music_file.size());
  out.insert(out.end(), files.voice_bank.begin(), files.voice_bank.begin() + static_cast<long>(bank));
  if (table) out.insert(out.end(), table->begin(), table->begin() + static_cast<long>(table_size));
  out.insert(out.end(), files.music_file.begin(), files.music_file.end());
  return out;
}

// Runs the checks in a fixed order and returns the first failure's description, or an empty string
// when all pass.
std::string check_conversion(const InputFiles& files) {
  // tonvert-dump reads the same hostile files.
  const std::string listing =
      music_listing(ByteView(files.music_file), VoiceBank(ByteView(files.voice_bank)));
  // The listing must produce some text for every input.
  if (listing.empty()) return "empty listing";

  // With MIDI files beside the MML files, everything else stays as it is.
  const MemoryEnvironment full = convert(files, files.music_file, {"--midi"});
  const MemoryEnvironment plain = convert(files, files.music_file, {});
  if (full.console != plain.console) return "--midi changes the console";
  // Every file of the plain run must appear with the same bytes in the --midi run; the --midi run
  // may hold extra files.
  for (const auto& [path, bytes] : plain.files) {
    const auto with_midi = full.files.find(path);
    if (with_midi == full.files.end() || with_midi->second != bytes) {
      return "--midi changes '" + path + "'";
    }
  }
  // With --faithful the same files are written, the same messages printed
  // and the same voice table file.
  const MemoryEnvironment faithful = convert(files, files.music_file, {"--faithful", "--midi"});
  if (faithful.console != full.console) return "--faithful changes the console";
  if (faithful.written != full.written) return "--faithful writes other files";
  // Both runs must write the voice table file or neither, with the same bytes when written.
  if (faithful.files.count("f.vct") != full.files.count("f.vct") ||
      (full.files.count("f.vct") != 0 && faithful.files.at("f.vct") != full.files.at("f.vct"))) {
    return "--faithful changes the voice table file";
  }
  // Every MIDI file from both runs must pass the chunk check.
  for (const MemoryEnvironment* run : {&full, &faithful}) {
    for (const auto& [path, bytes] : run->files) {
      if (!is_midi(path)) continue;
      if (const std::string fault = midi_structure_fault(bytes); !fault.empty()) {
        return "'" + path + "': " + fault;
      }
    }
  }
  if (const std::string fault = timeline_fault(files); !fault.empty()) return fault;
  // Counted as the walk raises them: a title may hold a line end and the
  // words of a warning, so the console's lines cannot be counted. The
  // listing escapes its titles.
  const RaisedWarnings raised = raised_warnings(files);
  for (const auto& [what, count] : {std::pair{std::string_view("fix natural"), raised.fix_natural},
                                    std::pair{std::string_view("skip '['"), raised.skip_loop_start}}) {
    const std::size_t marked = warning_lines(listing, what);
    if (count != marked) {
      return "the converter raises " + std::to_string(count) + " \"" + std::string(what) +
             "\" warnings, the listing marks " + std::to_string(marked);
    }
  }

  const std::size_t music_size = files.music_file.size();
  // One longest voice text plus a byte is allowed per two music bytes; e.g. 100 music bytes and a
  // longest text of 10 add 50 * 11 = 550 on top of the per-byte and fixed terms.
  const std::size_t bound = output_per_music_byte * music_size +
                            (music_size / 2) * (longest_voice_text(files) + 1) +
                            fixed_output_allowance;
  if (written_bytes(full) > bound) {
    return "output of " + std::to_string(written_bytes(full)) + " bytes exceeds the bound of " +
           std::to_string(bound);
  }
  // --faithful may write a voice text again where a pass starts and where a
  // note needs it.
  const std::size_t faithful_bound = bound + (music_size / 2) * (longest_voice_text(files) + 1);
  if (written_bytes(faithful) > faithful_bound) {
    return "--faithful output of " + std::to_string(written_bytes(faithful)) + " bytes exceeds the bound of " +
           std::to_string(faithful_bound);
  }

  // Cuts after half the whole songs, rounded up: 3 whole songs give k = 2, one gives 1, and none
  // gives 0, which skips this check.
  const int k = (whole_songs(files.music_file) + 1) / 2;
  if (k == 0) return "";
  // end_of_song succeeds here, since whole_songs found songs 1 to k whole and k never exceeds it.
  const std::size_t cut_at = *end_of_song(files.music_file, k);
  const std::vector<std::uint8_t> cut(files.music_file.begin(),
                                      files.music_file.begin() + static_cast<long>(cut_at));
  const MemoryEnvironment shorter = convert(files, cut, {"--midi"});
  int songs = 0;
  for (const auto& [path, bytes] : shorter.files) {
    // Only the song files under "f/" are compared, each byte for byte with the full run's file of
    // the same path.
    if (path.rfind("f/", 0) != 0) continue;
    ++songs;
    const auto original = full.files.find(path);
    if (original == full.files.end() || original->second != bytes) {
      return "song file '" + path + "' differs after cutting the music file at " +
             std::to_string(cut_at);
    }
  }
  // With --midi the cut run must write exactly two files for each of its k songs.
  if (songs != 2 * k) {
    return "cutting after song " + std::to_string(k) + " left " + std::to_string(songs) +
           " song files";
  }
  return "";
}

}  // namespace tonvert::fuzz
