/*
 * Keeps a collection's inputs in memory and renders its songs one at a time. The caller sizes and
 * fills the input buffers with input() and filled(), then open() runs the opening and indexes the
 * song chain into slots. Any later input() call drops those slots, since they read the buffers in
 * place. set_voice_table() and set_faithful() only mark slots stale; render() writes a stale song
 * and records its warnings and voices. result() then builds the run's status, console, files and
 * voice table file from the slots.
 */
#include "web/bindings/session.hpp"

#include <algorithm>

#include "app/file_names.hpp"
#include "formats/byte_sink.hpp"
#include "formats/voice_table.hpp"
#include "mml/both_consumers.hpp"
#include "mml/midi_file.hpp"
#include "mml/mml_text.hpp"
#include "mml/part_walk.hpp"
#include "mml/song_output.hpp"
#include "mml/song_writer.hpp"
#include "mml/warning.hpp"

namespace tonvert::web {
namespace {

// The starting value of a 64-bit FNV-1a hash; input() resets music_hash_ to it.
constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325ULL;

// FNV-1a, 64 bits, continued over more bytes.
std::uint64_t fnv1a(std::uint64_t hash, const std::uint8_t* bytes, std::size_t size) {
  // Each byte is XORed in, then multiplied by the FNV prime. Hashing a buffer in two pieces
  // therefore gives the same value as hashing it whole, which filled() relies on.
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Always writes 16 digits, lowest nibble last, with leading zeros kept: 0x1f gives fifteen zeros,
// then "1f".
std::string hex(std::uint64_t hash) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = digits[hash & 15];
  return text;
}

// Takes the text of an MML file whose bytes are not wanted, only where
// things stand in it.
class Discard final : public ByteSink {
 public:
  // Every write succeeds and is dropped, so the walk goes on while out.mml still counts the bytes
  // MmlPositions reads.
  bool write(std::string_view) override { return true; }
};

// set_voice_table() counts a voice as changed when any of these three fields differs.
bool same_entry(const VoiceEntry& a, const VoiceEntry& b) {
  return a.text == b.text && a.octave_offset == b.octave_offset && a.volume_offset == b.volume_offset;
}

}  // namespace

Session::Session(std::string_view name)
    : base_(web::base_name(name)), paths_(derive_paths(base_ + ".msc", std::nullopt)) {}

Bytes& Session::input(Input which) {
  // Closing comes first because the slots and the opening view these buffers, which the caller may
  // now overwrite.
  close_collection();
  return which == Input::music_file ? music_ : bank_;
}

Bytes& Session::input(Input which, std::size_t size) {
  Bytes& bytes = input(which);
  // Zero-filled to the new size; the music file's running hash restarts, since its bytes are about
  // to be replaced.
  bytes.assign(size, 0);
  if (which == Input::music_file) {
    music_hash_ = fnv_offset_basis;
    music_hashed_ = 0;
  }
  return bytes;
}

void Session::filled(std::size_t size) {
  // Bytes past the buffer's end, and bytes already hashed, are skipped, so a repeated or smaller
  // size changes nothing. On a 200-byte buffer, filled(100) then filled(250) hashes bytes 0 to 99,
  // then 100 to 199.
  const std::size_t upto = std::min(size, music_.size());
  if (upto <= music_hashed_) return;
  music_hash_ = fnv1a(music_hash_, music_.data() + music_hashed_, upto - music_hashed_);
  music_hashed_ = upto;
}


void Session::close_collection() {
  songs_.clear();
  opening_ = RunOpening{};
  declared_songs_ = 0;
  chain_end_.reset();
  // No index reaches this value, so it marks last_mml_ as holding no song's file.
  last_mml_song_ = static_cast<std::size_t>(-1);
}

void Session::keep_mml(bool keep) {
  keep_mml_ = keep;
  last_mml_song_ = static_cast<std::size_t>(-1);
  // Swapping with an empty string also frees last_mml_'s capacity, which clear() would keep.
  std::string().swap(last_mml_);
}

RunOpening Session::open_inputs(std::optional<std::string_view> table) const {
  // The music file and voice bank come from the in-memory buffers, read when given and absent
  // otherwise. The voice table file comes from `table` alone.
  return open_run(paths_, posix_platform, [&](RunInput which, const std::string&) {
    switch (which) {
      case RunInput::music_file:
        return music_given_ ? InputFile{ReadStatus::read, ByteView(music_)} : InputFile{};
      case RunInput::voice_bank:
        return bank_given_ ? InputFile{ReadStatus::read, ByteView(bank_)} : InputFile{};
      case RunInput::voice_table_file:
        break;
    }
    if (!table) return InputFile{};
    return InputFile{ReadStatus::read,
                     ByteView({reinterpret_cast<const std::uint8_t*>(table->data()), table->size()})};
  });
}

void Session::open(bool music_given, bool bank_given, SongRange range) {
  close_collection();
  music_given_ = music_given;
  bank_given_ = bank_given;
  if (!music_given_) music_.clear();
  if (!bank_given_) bank_.clear();
  // The hash is made only when the session holds the whole file; filled() hashes the bytes not yet
  // covered.
  if (music_given_ && range.whole()) {
    filled(music_.size());
    content_hash_ = hex(music_hash_);
  } else {
    content_hash_.clear();
  }
  opening_ = open_inputs(std::nullopt);

  // The run's song loop, song by song: each record of the chain, until the
  // song count or a record that is missing or too small for its head. A
  // range's records start where its first song's does, and its songs count
  // on from that song's number.
  const SongRecords records = opening_.songs();
  declared_songs_ = records.declared();
  const int numbered_from = static_cast<int>(range.first);
  for (SongEntry entry : records) {
    if (songs_.size() == range.count) break;
    // Adding range.first keeps whole-file numbers. The loop stops at range.count songs or at a
    // number past the header's declared count.
    entry.number += numbered_from;
    if (entry.number > declared_songs_) break;
    // A record that ends the chain leaves its warning in chain_end_ and gets no slot, and no later
    // record is taken.
    if (entry.ends_chain()) {
      chain_end_ = chain_end_warning(entry);
      break;
    }
    SongSlot& slot = songs_.emplace_back();
    slot.entry = entry;
    slot.file_name = mml_file_name(entry.number, entry.record.title());
  }
}

TableChange Session::set_voice_table(std::optional<std::string_view> file) {
  // The new opening is built before the old one is replaced, so the two tables can be compared
  // entry by entry.
  RunOpening next = open_inputs(file);
  const VoiceTable& before_table = opening_.collection->voices;
  const VoiceTable& after_table = next.collection->voices;
  TableChange change;
  bool every_song = false;
  for (int n = 0; n < voice_table_size; ++n) {
    const VoiceEntry& before = before_table[static_cast<std::size_t>(n)];
    const VoiceEntry& after = after_table[static_cast<std::size_t>(n)];
    if (same_entry(before, after)) continue;
    change.voices.push_back(n);
    // Voice 0's offsets reach every part before its first voice change, so changing them makes
    // every song stale.
    if (n == 0 && (before.octave_offset != after.octave_offset ||
                   before.volume_offset != after.volume_offset)) {
      every_song = true;
    }
  }
  opening_ = std::move(next);
  if (change.voices.empty()) return change;
  UsedVoices changed;
  for (const int n : change.voices) changed.set(static_cast<std::size_t>(n));
  for (SongSlot& slot : songs_) {
    // Slots already stale are not counted again, so made_stale counts only songs that were up to
    // date.
    if (!slot.stale && (every_song || (slot.voices & changed).any())) {
      slot.stale = true;
      ++change.made_stale;
    }
  }
  return change;
}

int Session::set_faithful(bool faithful) {
  const WalkMode mode = faithful ? WalkMode::faithful : WalkMode::standard;
  if (mode == mode_) return 0;
  mode_ = mode;
  int made_stale = 0;
  for (SongSlot& slot : songs_) {
    // A mode change alters all output, so every slot turns stale; only those that were not stale
    // yet are counted.
    made_stale += !slot.stale;
    slot.stale = true;
  }
  return made_stale;
}

std::size_t Session::stale_count() const {
  return static_cast<std::size_t>(
      std::count_if(songs_.begin(), songs_.end(), [](const SongSlot& slot) { return slot.stale; }));
}

std::size_t Session::next_stale(std::size_t from) const {
  for (std::size_t i = 0; i < songs_.size(); ++i) {
    // Checks each song once, starting at `from` and wrapping: with 5 songs and from 3, it checks
    // 3, 4, 0, 1, 2. With no songs it returns 0 without dividing.
    const std::size_t index = (from + i) % songs_.size();
    if (songs_[index].stale) return index;
  }
  return songs_.size();
}

const SongSlot& Session::render(std::size_t index) {
  SongSlot& slot = songs_[index];
  if (!slot.stale) return slot;
  StringSink sink;
  // Without kept files, the sink takes over last_mml_'s buffer so its capacity is reused;
  // last_mml_song_ is set again below.
  if (!keep_mml_) sink.text.swap(last_mml_);
  sink.text.clear();
  SongOutput out(sink);
  write_song(slot.entry, *opening_.collection, out, mode_);
  out.mml.flush();
  if (keep_mml_) {
    slot.mml = std::move(sink.text);
    slot.mml.shrink_to_fit();
  } else {
    last_mml_.swap(sink.text);
    last_mml_song_ = index;
  }
  slot.warnings = std::move(out.warnings);
  slot.voices = out.voices;
  slot.stale = false;
  ++renders_;
  return slot;
}

std::string_view Session::mml(std::size_t index) {
  const SongSlot& slot = render(index);
  if (keep_mml_) return slot.mml;
  // The one file held belongs to another song, so this one is written again. Only its text is
  // used; the slot's warnings and voices stay as render() left them.
  if (last_mml_song_ != index) {
    StringSink sink;
    sink.text.swap(last_mml_);
    sink.text.clear();
    // Written again as when it was rendered: only the text is wanted.
    SongOutput out(sink);
    write_song(slot.entry, *opening_.collection, out, mode_);
    out.mml.flush();
    last_mml_.swap(sink.text);
    last_mml_song_ = index;
  }
  return last_mml_;
}

void Session::render_stale() {
  for (std::size_t i = 0; i < songs_.size(); ++i) render(i);
}

const Timeline& Session::timeline(std::size_t index) {
  // Walks the song's record anew, whether or not the slot is stale.
  record_song(songs_[index].entry.record, *opening_.collection, recorder_, mode_);
  return recorder_.timeline();
}

const Timeline& Session::timeline(std::size_t index, SongPositions& positions) {
  const SongSlot& slot = songs_[index];
  positions = SongPositions{};
  // A cut song's warning goes first, matching SongSlot::warnings. Its offset is set after the
  // walk, once the text's end is known.
  if (slot.entry.cut()) positions.warnings.push_back({0, 0, -1});
  Discard discard;
  SongOutput out(discard);
  MmlText text(out, opening_.collection->voice_bank, slot.entry.number);
  MmlPositions where(out.mml, positions);
  Both played(recorder_, where);
  // MmlPositions needs each command written to the text before it sees it, so the text writer
  // comes first in the pair.
  Both both(text, played);
  // Pieces are kept for this walk only, so plain timeline() calls don't collect them.
  recorder_.keep_pieces(true);
  SongState state;
  if (mode_ == WalkMode::faithful) {
    walk_song<WalkMode::faithful>(slot.entry.record, *opening_.collection, state, both);
  } else {
    walk_song(slot.entry.record, *opening_.collection, state, both);
  }
  recorder_.keep_pieces(false);
  // The file ends inside the song: that warning is about its end.
  if (slot.entry.cut()) positions.warnings.front().at = static_cast<std::uint32_t>(out.mml.size());
  return recorder_.timeline();
}

std::string_view Session::midi_file(std::size_t index) {
  StringSink sink;
  // Reuses midi_'s capacity; the returned view lasts until the next call replaces midi_.
  sink.text.swap(midi_);
  sink.text.clear();
  write_midi_file(timeline(index), sink);
  midi_.swap(sink.text);
  return midi_;
}

UsedVoices Session::used_voices() const {
  UsedVoices used;
  for (const SongSlot& slot : songs_) used |= slot.voices;
  return used;
}

std::string Session::console_part() const {
  std::string console;
  for (const SongSlot& slot : songs_) console += console_lines(slot.warnings, slot.entry.record.title());
  // The chain-end warning goes as a one-element span with no song title.
  if (chain_end_) console += console_lines(std::span(&*chain_end_, 1), {});
  return console;
}

WebRun Session::result(bool with_files, const RunTail& tail) const {
  WebRun run;
  run.status = opening_.status();
  run.console = opening_.messages;
  // When the opening stops the run, only its status and messages are answered: no files and no
  // voice table file.
  if (opening_.stop != RunStop::none) return run;
  run.console += console_part();
  run.console += tail.console;
  if (with_files) {
    for (const SongSlot& slot : songs_) run.files.push_back({slot.file_name, Bytes(slot.mml.begin(), slot.mml.end())});
  }
  // The voice table file covers the voices selected by this session's songs and by the later
  // sessions' songs in the tail.
  if (const auto file = closing_voice_table_file(opening_, used_voices() | tail.voices)) {
    run.voice_table_file = Bytes(file->begin(), file->end());
  }
  return run;
}

}  // namespace tonvert::web
