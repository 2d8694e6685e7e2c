#include "web/bindings/session.hpp"

#include <algorithm>

#include "app/conversion_run.hpp"
#include "app/file_names.hpp"
#include "app/memory_environment.hpp"
#include "formats/byte_sink.hpp"
#include "formats/text_out.hpp"
#include "formats/voice_table.hpp"
#include "mml/midi_file.hpp"
#include "mml/part_walk.hpp"
#include "mml/song_output.hpp"
#include "mml/song_writer.hpp"
#include "mml/warning.hpp"

namespace tonvert::web {
namespace {

std::string fnv1a_hex(const Bytes& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = digits[hash & 15];
  return text;
}

bool same_entry(const VoiceEntry& a, const VoiceEntry& b) {
  return a.text == b.text && a.octave_offset == b.octave_offset && a.volume_offset == b.volume_offset;
}

// The digits at `at` up to a "\n" (or the end); their value, or -1.
long number_to_line_end(std::string_view text, std::size_t at, std::size_t& end) {
  long value = 0;
  std::size_t i = at;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000) {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == at || (i < text.size() && text[i] != '\n')) return -1;
  end = i;
  return value;
}

}  // namespace

Session::Session(std::string_view name) : base_(web::base_name(name)) {}

Bytes& Session::input(Input which, std::size_t size) {
  Bytes& bytes = input(which);
  bytes.assign(size, 0);
  return bytes;
}

void Session::run_prelude() {
  MemoryEnvironment environment;
  if (music_given_) {
    Bytes header(music_.begin(), music_.begin() + static_cast<long>(std::min(music_.size(), file_header_size)));
    if (header.size() >= 8) header[6] = header[7] = 0;  // no songs
    environment.files[base_ + ".msc"] = std::move(header);
  }
  // Only whether the voice bank and the voice table file are there shows in
  // the messages before the songs.
  if (bank_given_) environment.files[base_ + ".vce"] = {};
  if (table_given_) environment.files[base_ + ".vct"] = {};
  prelude_status_ = run_conversion({base_ + ".msc"}, environment);
  prelude_console_ = std::move(environment.console);
}

void Session::open(bool music_given, bool bank_given) {
  songs_.clear();
  stop_reason_ = StopReason::none;
  declared_songs_ = 0;
  chain_end_ = ChainEnd::complete;
  chain_end_song_ = 0;
  chain_end_message_.clear();
  collection_ = Collection{};
  music_given_ = music_given;
  bank_given_ = bank_given;
  if (!music_given_) music_.clear();
  if (!bank_given_) bank_.clear();
  content_hash_ = music_given_ ? fnv1a_hex(music_) : std::string();
  table_given_ = false;
  run_prelude();

  const ByteView file(music_);
  if (!music_given_) {
    stop_reason_ = StopReason::no_music_file;
  } else if (!bank_given_) {
    stop_reason_ = StopReason::no_voice_bank;
  } else if (!has_music_magic(file)) {
    stop_reason_ = StopReason::not_music;
  } else if (file.size() < file_header_size) {
    stop_reason_ = StopReason::header_cut;
  }
  if (stop_reason_ != StopReason::none || prelude_status_ != 0) return;

  collection_.voice_bank = VoiceBank(ByteView(bank_));
  // The run's song loop: each record from the end of the one before, until
  // the song count or a record that is missing or too small for its head.
  declared_songs_ = tonvert::song_count(file);
  std::size_t start = file_header_size;
  for (int number = 1; number <= declared_songs_; ++number) {
    const RecordAt record = record_at(file, start, song_head_size);
    if (record.fault == RecordFault::missing || record.fault == RecordFault::bad_size) {
      chain_end_ = record.fault == RecordFault::missing ? ChainEnd::missing : ChainEnd::bad_size;
      chain_end_song_ = number;
      warn_song(chain_end_message_,
                chain_end_ == ChainEnd::missing ? "missing song record" : "bad song record size", number);
      break;
    }
    SongSlot& slot = songs_.emplace_back();
    slot.number = number;
    slot.record = SongRecord(record.bytes);
    slot.cut = record.fault == RecordFault::cut;
    slot.file_name = mml_file_name(number, slot.record.title());
    start = record.next;
  }
}

TableChange Session::set_voice_table(std::optional<std::string_view> file) {
  VoiceTable table{};
  if (file) read_voice_table_file(*file, table);
  TableChange change;
  bool every_song = false;
  for (int n = 0; n < voice_table_size; ++n) {
    const VoiceEntry& before = collection_.voices[static_cast<std::size_t>(n)];
    const VoiceEntry& after = table[static_cast<std::size_t>(n)];
    if (same_entry(before, after)) continue;
    change.voices.push_back(n);
    if (n == 0 && (before.octave_offset != after.octave_offset ||
                   before.volume_offset != after.volume_offset)) {
      every_song = true;
    }
  }
  collection_.voices = std::move(table);
  if (table_given_ != file.has_value()) {
    table_given_ = file.has_value();
    run_prelude();
  }
  if (change.voices.empty()) return change;
  UsedVoices changed;
  for (const int n : change.voices) changed.set(static_cast<std::size_t>(n));
  for (SongSlot& slot : songs_) {
    if (!slot.stale && (every_song || (slot.voices & changed).any())) {
      slot.stale = true;
      ++change.made_stale;
    }
  }
  return change;
}

std::size_t Session::stale_count() const {
  return static_cast<std::size_t>(
      std::count_if(songs_.begin(), songs_.end(), [](const SongSlot& slot) { return slot.stale; }));
}

std::size_t Session::next_stale(std::size_t from) const {
  for (std::size_t i = 0; i < songs_.size(); ++i) {
    const std::size_t index = (from + i) % songs_.size();
    if (songs_[index].stale) return index;
  }
  return songs_.size();
}

const SongSlot& Session::render(std::size_t index) {
  SongSlot& slot = songs_[index];
  if (!slot.stale) return slot;
  if (!keep_mml_ && last_rendered_ < songs_.size()) std::string().swap(songs_[last_rendered_].mml);
  last_rendered_ = index;
  StringSink sink;
  SongOutput out(sink);
  if (slot.cut) warn_song(out.console, "song record cut at the end of the file", slot.number);
  write_song(slot.record, collection_, out);
  out.mml.flush();
  slot.mml = std::move(sink.text);
  slot.mml.shrink_to_fit();
  slot.console = std::move(out.console);
  slot.voices = out.voices;
  slot.stale = false;
  ++renders_;
  return slot;
}

void Session::render_stale() {
  for (std::size_t i = 0; i < songs_.size(); ++i) render(i);
}

std::vector<SongWarning> Session::warnings(std::size_t index) const {
  const SongSlot& slot = songs_[index];
  const std::string_view text = slot.console;
  const std::string part_form = " in [" + std::string(slot.record.title()) + "] part#";
  constexpr std::string_view song_form = " in song#";
  constexpr std::string_view mark = "*** ";
  std::vector<SongWarning> warnings;
  std::size_t at = 0;
  while (at < text.size()) {
    SongWarning warning;
    std::size_t end = std::string_view::npos;
    if (text.substr(at).starts_with(mark)) {
      // Of the two forms the one that ends first: a title may hold any
      // byte, a line end or " in song#" too.
      for (const bool by_part : {true, false}) {
        const std::string_view form = by_part ? std::string_view(part_form) : song_form;
        const std::size_t found = text.find(form, at + mark.size());
        if (found == std::string_view::npos) continue;
        std::size_t digits_end = 0;
        const long number = number_to_line_end(text, found + form.size(), digits_end);
        if (number < 0 || digits_end >= end) continue;
        warning.what = text.substr(at + mark.size(), found - at - mark.size());
        warning.part = by_part ? static_cast<int>(number) : 0;
        end = digits_end;
      }
    }
    if (end == std::string_view::npos) {
      end = std::min(text.find('\n', at), text.size());
      warning.what.clear();
    }
    warning.line = text.substr(at, end - at);
    warnings.push_back(std::move(warning));
    at = end + 1;
  }
  return warnings;
}

const Timeline& Session::timeline(std::size_t index) {
  SongState state;
  walk_song(songs_[index].record, collection_, state, recorder_);
  return recorder_.timeline();
}

std::string Session::midi_file(std::size_t index) {
  StringSink sink;
  write_midi_file(timeline(index), sink);
  return std::move(sink.text);
}

UsedVoices Session::used_voices() const {
  UsedVoices used;
  for (const SongSlot& slot : songs_) used |= slot.voices;
  return used;
}

WebRun Session::result(bool with_files) const {
  WebRun run;
  run.status = prelude_status_;
  run.console = prelude_console_;
  if (stop_reason_ != StopReason::none || prelude_status_ != 0) return run;
  for (const SongSlot& slot : songs_) {
    run.console += slot.console;
    if (with_files) run.files.push_back({slot.file_name, Bytes(slot.mml.begin(), slot.mml.end())});
  }
  run.console += chain_end_message_;
  if (!table_given_) {
    StringSink sink;
    TextOut text(sink);
    write_voice_table_file(collection_.voice_bank, used_voices(), text);
    text.flush();
    run.voice_table_file = Bytes(sink.text.begin(), sink.text.end());
  }
  return run;
}

}  // namespace tonvert::web
