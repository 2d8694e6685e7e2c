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

// One track chunk's bytes, head included, in a buffer kept from track to
// track: event by event with running delta times, each write making its
// room once.
class TrackBytes {
 public:
  explicit TrackBytes(std::string& bytes) : bytes_(bytes) {
    if (bytes_.size() < 4096) bytes_.resize(4096);
    std::memcpy(bytes_.data(), "MTrk\0\0\0\0", 8);
    size_ = 8;
  }

  // The delta time from the last event to `tick`. A gap longer than a
  // variable-length number holds is bridged by empty text events.
  void at(std::uint32_t tick) {
    std::uint32_t delta = tick - last_;
    last_ = tick;
    char* out = room(8);
    if (delta < 0x80) {
      *out = static_cast<char>(delta);
      ++size_;
      return;
    }
    if (delta < 0x4000) {
      out[0] = static_cast<char>(0x80 | delta >> 7);
      out[1] = static_cast<char>(delta & 0x7F);
      size_ += 2;
      return;
    }
    while (delta > longest_delta) {
      number(longest_delta);
      append("\xFF\x01\x00", 3);
      delta -= longest_delta;
    }
    number(delta);
  }
  void meta(std::uint32_t tick, std::uint8_t type, std::string_view data) {
    at(tick);
    const char head[2] = {'\xFF', static_cast<char>(type)};
    append(head, 2);
    number(static_cast<std::uint32_t>(data.size()));
    append(data.data(), data.size());
  }
  void channel_event(std::uint32_t tick, std::uint8_t status, std::uint8_t a) {
    at(tick);
    char* out = room(2);
    out[0] = static_cast<char>(status);
    out[1] = static_cast<char>(a);
    size_ += 2;
  }
  void channel_event(std::uint32_t tick, std::uint8_t status, std::uint8_t a, std::uint8_t b) {
    at(tick);
    char* out = room(3);
    out[0] = static_cast<char>(status);
    out[1] = static_cast<char>(a);
    out[2] = static_cast<char>(b);
    size_ += 3;
  }
  // A note on or off whose delta time is below 0x80: the common case, in
  // one store of room made ahead.
  bool near(std::uint32_t tick) const { return tick - last_ < 0x80; }
  void near_note(std::uint32_t tick, std::uint8_t status, std::uint8_t pitch, std::uint8_t velocity) {
    char* out = room(4);
    out[0] = static_cast<char>(tick - last_);
    out[1] = static_cast<char>(status);
    out[2] = static_cast<char>(pitch);
    out[3] = static_cast<char>(velocity);
    size_ += 4;
    last_ = tick;
  }
  void note(std::uint32_t tick, std::uint8_t status, std::uint8_t pitch, std::uint8_t velocity) {
    if (near(tick)) {
      near_note(tick, status, pitch, velocity);
    } else {
      channel_event(tick, status, pitch, velocity);
    }
  }

  // Ends the track at `tick` (or its last event) and gives the whole chunk.
  std::string_view end(std::uint32_t tick) {
    meta(std::max(tick, last_), 0x2F, {});
    const auto length = static_cast<std::uint32_t>(size_ - 8);
    for (int i = 0; i < 4; ++i) bytes_[static_cast<std::size_t>(4 + i)] = static_cast<char>(length >> (24 - 8 * i));
    return {bytes_.data(), size_};
  }

 private:
  char* room(std::size_t count) {
    if (bytes_.size() - size_ < count) [[unlikely]] grow(count);
    return bytes_.data() + size_;
  }
  // Out of line, so that room() stays small enough to inline everywhere.
  [[gnu::noinline]] void grow(std::size_t count) { bytes_.resize(std::max(2 * bytes_.size(), size_ + count)); }
  void append(const char* data, std::size_t count) {
    if (count == 0) return;  // an empty text may have no address
    std::memcpy(room(count), data, count);
    size_ += count;
  }
  void number(std::uint32_t value) {
    char groups[5];
    int count = 0;
    do {
      groups[count++] = static_cast<char>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    char* out = room(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      out[i] = static_cast<char>(groups[count - 1 - i] | (i + 1 < count ? 0x80 : 0));
    }
    size_ += static_cast<std::size_t>(count);
  }

  std::string& bytes_;
  std::size_t size_ = 0;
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

std::string_view conductor_track(const Timeline& timeline, std::string& buffer) {
  TrackBytes track(buffer);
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
  return track.end(timeline.end());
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

// A part's track: its marks and notes merged by tick. The notes of a part
// follow one another: a note group (one note, or the notes of a chord)
// sounds at most its length, so its note offs come before the next group's
// note ons, and only one group's offs, due at one tick, are ever pending.
std::string_view part_track(const TimelinePart& part, int channel, std::string& buffer) {
  TrackBytes track(buffer);
  track.meta(0, 0x03, part_name(part));
  const auto on = static_cast<std::uint8_t>(0x90 | channel);
  const auto off = static_cast<std::uint8_t>(0x80 | channel);
  std::array<std::uint8_t, 3> pending{};  // pitches whose note off is due at pending_tick
  std::size_t pending_count = 0;
  std::uint32_t pending_tick = 0;
  auto mark = part.marks.begin();
  const auto offs = [&] {
    for (std::size_t i = 0; i < pending_count; ++i) track.note(pending_tick, off, pending[i], 0);
    pending_count = 0;
  };
  // Everything due up to `tick`: at one tick the note offs come first,
  // then the marks.
  const auto due = [&](std::uint64_t tick) {
    while (mark != part.marks.end() && mark->tick <= tick) {
      if (pending_count != 0 && pending_tick <= mark->tick) offs();
      write_mark(*mark, channel, track);
      ++mark;
    }
    if (pending_count != 0 && pending_tick <= tick) offs();
  };
  for (const TimelineNote& note : part.notes) {
    due(note.start);
    if (!has_midi_note(note)) continue;
    if (pending_count == pending.size()) offs();
    const auto pitch = static_cast<std::uint8_t>(note.pitch);
    track.note(note.start, on, pitch, std::min<std::uint8_t>(note.velocity, 127));
    // The notes of a chord share their sounding length, and so their offs.
    pending_tick = note.start + note.sounding;
    pending[pending_count++] = pitch;
  }
  due(UINT64_MAX);
  return track.end(part.end);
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

bool write_midi_file(const Timeline& timeline, ByteSink& sink) {
  const auto tracks = static_cast<std::uint32_t>(std::min<std::size_t>(timeline.parts.size() + 1, 0xFFFF));
  const std::string header = "MThd" + big_endian(6, 4) + big_endian(1, 2) + big_endian(tracks, 2) +
                             big_endian(48, 2);
  if (!sink.write(header)) return false;
  std::string buffer;
  if (!sink.write(conductor_track(timeline, buffer))) return false;
  const std::vector<int> channels = midi_channels(timeline);
  for (std::size_t i = 0; i + 1 < tracks; ++i) {
    if (!sink.write(part_track(timeline.parts[i], channels[i], buffer))) return false;
  }
  return true;
}

}  // namespace tonvert
