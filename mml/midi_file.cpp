#include "mml/midi_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "mml/control_events.hpp"
#include "mml/key_signature.hpp"

namespace tonvert {
namespace {

constexpr std::uint32_t longest_delta = 0x0FFFFFFF;  // four bytes of a variable-length number

// One track chunk's bytes, head included, appended to the file's bytes in
// `storage` from `used` on: event by event with running delta times. The
// bytes are char8_t, whose stores the compiler knows touch nothing else, so
// that the cursor and the last tick stay in registers while a track's notes
// are written. Every write that asks for room leaves `slack` bytes beyond
// it, so that a note group's on and offs of short delta times, asked for
// once (note_room), are stored without asking.
class TrackBytes {
 public:
  static constexpr std::size_t slack = 16;

  TrackBytes(MidiFileStorage& storage, std::size_t& used) : storage_(storage), used_(used) {
    base_ = storage_.room(used_ + 4096, used_);
    limit_ = base_ + used_ + 4096;
    static_assert(4096 > 8 + slack);
    begin_ = base_ + used_;
    std::memcpy(begin_, "MTrk\0\0\0\0", 8);
    at_ = begin_ + 8;
  }

  // The delta time from the last event to `tick`. A gap longer than a
  // variable-length number holds is bridged by empty text events.
  void at(std::uint32_t tick) {
    std::uint32_t delta = tick - last_;
    last_ = tick;
    while (delta > longest_delta) {
      number(longest_delta);
      append(u8"\xFF\x01\x00", 3);
      delta -= longest_delta;
    }
    number(delta);
  }
  void meta(std::uint32_t tick, std::uint8_t type, std::string_view data) {
    at(tick);
    const char8_t head[2] = {0xFF, type};
    append(head, 2);
    number(static_cast<std::uint32_t>(data.size()));
    append(reinterpret_cast<const char8_t*>(data.data()), data.size());
  }
  void channel_event(std::uint32_t tick, std::uint8_t status, std::uint8_t a) {
    at(tick);
    const char8_t bytes[2] = {status, a};
    append(bytes, 2);
  }
  // Room for the note ons and offs of short delta times (four bytes each)
  // that `note` stores until the next call: at most `slack` bytes.
  void note_room() { room(0); }

  // A note on or off: in the common case, a delta time below 0x80, four
  // bytes stored at once into the room note_room made.
  void note(std::uint32_t tick, std::uint8_t status, std::uint8_t pitch, std::uint8_t velocity) {
    const std::uint32_t delta = tick - last_;
    if (delta >= 0x80) [[unlikely]] {
      at(tick);
      const char8_t bytes[3] = {status, pitch, velocity};
      append(bytes, 3);
      return;
    }
    char8_t* out = at_;
    out[0] = static_cast<char8_t>(delta);
    out[1] = status;
    out[2] = pitch;
    out[3] = velocity;
    at_ = out + 4;
    last_ = tick;
  }

  // Ends the track at `tick` (or its last event): the chunk's length goes
  // into its head, and the file's bytes now end after it.
  void end(std::uint32_t tick) {
    meta(std::max(tick, last_), 0x2F, {});
    const auto length = static_cast<std::uint32_t>(at_ - begin_ - 8);
    for (int i = 0; i < 4; ++i) begin_[4 + i] = static_cast<char8_t>(length >> (24 - 8 * i));
    used_ = static_cast<std::size_t>(at_ - base_);
  }

 private:
  char8_t* room(std::size_t count) {
    if (static_cast<std::size_t>(limit_ - at_) < count + slack) [[unlikely]] grow(count + slack);
    return at_;
  }
  [[gnu::noinline]] void grow(std::size_t count) {
    const auto chunk_start = static_cast<std::size_t>(begin_ - base_);
    const auto end = static_cast<std::size_t>(at_ - base_);
    const std::size_t size = std::max(2 * static_cast<std::size_t>(limit_ - base_), end + count);
    base_ = storage_.room(size, end);
    begin_ = base_ + chunk_start;
    limit_ = base_ + size;
    at_ = base_ + end;
  }
  void append(const char8_t* data, std::size_t count) {
    if (count == 0) return;  // an empty text may have no address
    std::memcpy(room(count), data, count);
    at_ += count;
  }
  void number(std::uint32_t value) {
    char8_t groups[5];
    int count = 0;
    do {
      groups[count++] = static_cast<char8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    char8_t* out = room(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      out[i] = static_cast<char8_t>(groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0));
    }
    at_ = out + count;
  }

  MidiFileStorage& storage_;
  std::size_t& used_;
  char8_t* base_;   // the file's first byte
  char8_t* begin_;  // the chunk's head
  char8_t* at_;
  char8_t* limit_;
  std::uint32_t last_ = 0;
};

std::string big_endian(std::uint32_t value, int width) {
  std::string bytes;
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return bytes;
}

std::string time_signature_data(const TimelineMark& mark) {
  int power = 0;
  while ((1 << power) < mark.value2) ++power;
  // Numerator, denominator as a power of 2, 24 MIDI clocks to the click,
  // eight 32nd notes to the quarter.
  return {static_cast<char>(mark.value), static_cast<char>(power), 24, 8};
}

void conductor_track(const Timeline& timeline, MidiFileStorage& storage, std::size_t& used) {
  TrackBytes track(storage, used);
  track.meta(0, 0x03, timeline.title);
  std::vector<TimelineMark> signatures;
  if (!timeline.parts.empty()) {
    for (const TimelineMark& mark : timeline.parts.front().marks) {
      if (mark.kind == MarkKind::time_signature) signatures.push_back(mark);
    }
  }
  auto signature = signatures.begin();
  auto tempo = timeline.tempos.begin();
  while (signature != signatures.end() || tempo != timeline.tempos.end()) {
    if (tempo != timeline.tempos.end() &&
        (signature == signatures.end() || tempo->tick <= signature->tick)) {
      const std::uint32_t micros = std::min<std::uint32_t>(60'000'000u / static_cast<unsigned>(tempo->tempo), 0xFFFFFF);
      track.meta(tempo->tick, 0x51, big_endian(micros, 3));
      ++tempo;
    } else {
      track.meta(signature->tick, 0x58, time_signature_data(*signature));
      ++signature;
    }
  }
  track.end(timeline.end());
}

std::string part_name(const TimelinePart& part) {
  std::string name(1, part.letter);
  name.append(" ").append(part_type_name(part.type)).append(" part");
  name.append(std::to_string(part.number));
  return name;
}

void write_mark(const TimelineMark& mark, int channel, TrackBytes& track) {
  switch (mark.kind) {
    case MarkKind::key: {
      const int count = key_accidental_count(mark.value, mark.value2 == 0);
      const char data[2] = {static_cast<char>(count), static_cast<char>(mark.value2)};
      track.meta(mark.tick, 0x59, std::string_view(data, 2));
      return;
    }
    case MarkKind::time_signature:
      return;  // in the first track
    case MarkKind::voice:
      if (mark.value < 128) {
        track.channel_event(mark.tick, static_cast<std::uint8_t>(0xC0 | channel),
                            static_cast<std::uint8_t>(mark.value));
        return;
      }
      break;
    default:
      break;
  }
  track.meta(mark.tick, 0x01, midi_mark_text(mark));
}

// The note offs of the note group sounding: its pitches, due at one tick.
struct PendingOffs {
  std::array<std::uint8_t, 3> pitches{};
  std::size_t count = 0;
  std::uint32_t tick = 0;

  [[gnu::always_inline]] void write(TrackBytes& track, std::uint8_t off) {
    for (std::size_t i = 0; i < count; ++i) track.note(tick, off, pitches[i], 0);
    count = 0;
  }
};

// The marks due up to `tick`: at one tick the note offs come first, then
// the marks. Inline, so that the pending offs stay in registers.
[[gnu::always_inline]] inline void write_marks_until(std::uint64_t tick, std::vector<TimelineMark>::const_iterator& mark,
                                                     std::vector<TimelineMark>::const_iterator marks_end,
                                                     PendingOffs& offs, TrackBytes& track, int channel) {
  for (; mark != marks_end && mark->tick <= tick; ++mark) {
    if (offs.count != 0 && offs.tick <= mark->tick) offs.write(track, static_cast<std::uint8_t>(0x80 | channel));
    write_mark(*mark, channel, track);
  }
}

// A part's track: its marks and notes merged by tick. The notes of a part
// follow one another: a note group (one note, or the notes of a chord)
// sounds at most its length, so its note offs come before the next group's
// note ons, and only one group's offs, due at one tick, are ever pending.
// One pass over the notes, whose state stays in registers; the marks, rare
// beside notes, are written where the next one falls due.
void part_track(const TimelinePart& part, int channel, MidiFileStorage& storage, std::size_t& used) {
  TrackBytes track(storage, used);
  track.meta(0, 0x03, part_name(part));
  const auto on = static_cast<std::uint8_t>(0x90 | channel);
  const auto off = static_cast<std::uint8_t>(0x80 | channel);
  PendingOffs offs;
  auto mark = part.marks.begin();
  const auto marks_end = part.marks.end();
  std::uint64_t next_mark = mark != marks_end ? mark->tick : UINT64_MAX;
  for (const TimelineNote& note : part.notes) {
    // Until the next write that asks for room, at most three offs and an
    // on: 16 bytes of short ones.
    track.note_room();
    if (next_mark <= note.start) [[unlikely]] {
      write_marks_until(note.start, mark, marks_end, offs, track, channel);
      next_mark = mark != marks_end ? mark->tick : UINT64_MAX;
    }
    if (offs.count != 0 && offs.tick <= note.start) offs.write(track, off);
    if (!has_midi_note(note)) [[unlikely]] continue;
    if (offs.count == offs.pitches.size()) offs.write(track, off);
    const auto pitch = static_cast<std::uint8_t>(note.pitch);
    track.note(note.start, on, pitch, std::min<std::uint8_t>(note.velocity, 127));
    // The notes of a chord share their sounding length, and so their offs.
    offs.tick = note.start + note.sounding;
    offs.pitches[offs.count++] = pitch;
  }
  track.note_room();
  write_marks_until(UINT64_MAX, mark, marks_end, offs, track, channel);
  if (offs.count != 0) offs.write(track, off);
  track.end(part.end);
}

}  // namespace

std::vector<int> midi_channels(const Timeline& timeline) {
  // Channels 1 to 9 and 11 to 16, counted from 0.
  static constexpr std::array<int, 15> tone_channels = {0, 1, 2, 3, 4, 5, 6, 7, 8,
                                                        10, 11, 12, 13, 14, 15};
  std::vector<int> channels;
  std::size_t tone_parts = 0;
  for (const TimelinePart& part : timeline.parts) {
    if (part.type == PartType::noise) {
      channels.push_back(9);
    } else {
      channels.push_back(tone_channels[tone_parts++ % tone_channels.size()]);
    }
  }
  return channels;
}

std::string midi_mark_text(const TimelineMark& mark) {
  switch (mark.kind) {
    case MarkKind::voice:
      return mark.value < 128 ? std::string() : "voice " + std::to_string(mark.value + 1) + ": no MIDI program";
    case MarkKind::lfo_on: return "LFO on";
    case MarkKind::lfo_off: return "LFO off";
    case MarkKind::portamento: return "portamento";
    case MarkKind::octave_shift:
      return "octave shift " + octave_shift_label(mark.value);
    case MarkKind::note_shift_on: return "note shift k+20";
    case MarkKind::note_shift_off: return "note shift k-20";
    case MarkKind::out_of_range:
      return "note left out: pitch " + std::to_string(mark.value) + " is outside the MIDI range";
    case MarkKind::cut: return "timeline cut here";
    case MarkKind::key:
    case MarkKind::time_signature: return {};
  }
  return {};
}

char8_t* MidiFileStorage::room(std::size_t size, std::size_t kept) {
  if (size > capacity_) {
    std::unique_ptr<char8_t[]> grown(new char8_t[size]);  // not cleared
    if (kept != 0) std::memcpy(grown.get(), bytes_.get(), kept);
    bytes_ = std::move(grown);
    capacity_ = size;
  }
  return bytes_.get();
}

// The file's bytes go to the sink in writes of at least this many, a track
// chunk at a time: a few writes for a file of any size, and no more memory
// than its largest track and this.
constexpr std::size_t midi_write_size = 64 * 1024;

bool write_midi_file(const Timeline& timeline, ByteSink& sink, MidiFileStorage& storage) {
  const auto tracks = static_cast<std::uint32_t>(std::min<std::size_t>(timeline.parts.size() + 1, 0xFFFF));
  const std::string header = "MThd" + big_endian(6, 4) + big_endian(1, 2) + big_endian(tracks, 2) +
                             big_endian(48, 2);
  std::memcpy(storage.room(midi_write_size + 4096, 0), header.data(), header.size());
  std::size_t used = header.size();
  const auto written = [&] {
    const bool ok = sink.write({reinterpret_cast<const char*>(storage.room(used, used)), used});
    used = 0;
    return ok;
  };
  conductor_track(timeline, storage, used);
  const std::vector<int> channels = midi_channels(timeline);
  for (std::size_t i = 0; i + 1 < tracks; ++i) {
    if (used >= midi_write_size && !written()) return false;
    part_track(timeline.parts[i], channels[i], storage, used);
  }
  return written();
}

bool write_midi_file(const Timeline& timeline, ByteSink& sink) {
  MidiFileStorage storage;
  return write_midi_file(timeline, sink, storage);
}

}  // namespace tonvert
