#include "mml/midi_file.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>
#include <string_view>
#include <vector>

#include "mml/key_signature.hpp"

namespace tonvert {
namespace {

constexpr std::uint32_t longest_delta = 0x0FFFFFFF;  // four bytes of a variable-length number

// One track's bytes, with running delta times.
class TrackBytes {
 public:
  explicit TrackBytes(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }

  // The delta time from the last event to `tick`. A gap longer than a
  // variable-length number holds is bridged by empty text events.
  void at(std::uint32_t tick) {
    std::uint32_t delta = tick - last_;
    while (delta > longest_delta) {
      number(longest_delta);
      bytes_.append("\xFF\x01\x00", 3);
      delta -= longest_delta;
    }
    number(delta);
    last_ = tick;
  }
  void meta(std::uint32_t tick, std::uint8_t type, std::string_view data) {
    at(tick);
    byte(0xFF);
    byte(type);
    number(static_cast<std::uint32_t>(data.size()));
    bytes_.append(data);
  }
  void channel_event(std::uint32_t tick, std::uint8_t status, std::uint8_t a) {
    at(tick);
    byte(status);
    byte(a);
  }
  void channel_event(std::uint32_t tick, std::uint8_t status, std::uint8_t a, std::uint8_t b) {
    channel_event(tick, status, a);
    byte(b);
  }
  void end(std::uint32_t tick) { meta(std::max(tick, last_), 0x2F, {}); }

 private:
  void byte(std::uint8_t b) { bytes_.push_back(static_cast<char>(b)); }
  void number(std::uint32_t value) {
    char groups[4];
    int count = 0;
    do {
      groups[count++] = static_cast<char>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    while (count > 1) bytes_.push_back(static_cast<char>(groups[--count] | 0x80));
    bytes_.push_back(groups[0]);
  }

  std::string& bytes_;
  std::uint32_t last_ = 0;
};

std::string big_endian(std::uint32_t value, int width) {
  std::string bytes;
  for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return bytes;
}

bool write_chunk(ByteSink& sink, std::string_view type, std::string_view data) {
  return sink.write(type) && sink.write(big_endian(static_cast<std::uint32_t>(data.size()), 4)) &&
         sink.write(data);
}

std::string time_signature_data(const TimelineMark& mark) {
  int power = 0;
  while ((1 << power) < mark.value2) ++power;
  // Numerator, denominator as a power of 2, 24 MIDI clocks to the click,
  // eight 32nd notes to the quarter.
  return {static_cast<char>(mark.value), static_cast<char>(power), 24, 8};
}

void write_conductor_track(const Timeline& timeline, std::string& buffer) {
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
  track.end(timeline.end());
}

std::string part_name(const TimelinePart& part) {
  static constexpr std::array<std::string_view, 3> types = {"FM", "PSG", "NOISE"};
  std::string name(1, part.letter);
  name.append(" ").append(types[static_cast<std::size_t>(part.type)]).append(" part");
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

void write_part_track(const TimelinePart& part, int channel, std::string& buffer) {
  TrackBytes track(buffer);
  track.meta(0, 0x03, part_name(part));
  struct Off {
    std::uint32_t tick;
    std::uint8_t pitch;
    bool operator>(const Off& other) const { return tick > other.tick; }
  };
  std::priority_queue<Off, std::vector<Off>, std::greater<>> offs;
  const auto on = static_cast<std::uint8_t>(0x90 | channel);
  const auto off = static_cast<std::uint8_t>(0x80 | channel);
  auto mark = part.marks.begin();
  auto note = part.notes.begin();
  while (true) {
    const bool has_mark = mark != part.marks.end();
    const bool has_note = note != part.notes.end();
    if (!has_mark && !has_note && offs.empty()) break;
    const std::uint32_t next = std::min({has_mark ? mark->tick : UINT32_MAX,
                                         has_note ? note->start : UINT32_MAX,
                                         offs.empty() ? UINT32_MAX : offs.top().tick});
    // At one tick: note offs, then marks, then note ons.
    if (!offs.empty() && offs.top().tick == next) {
      track.channel_event(next, off, offs.top().pitch, 0);
      offs.pop();
    } else if (has_mark && mark->tick == next) {
      write_mark(*mark, channel, track);
      ++mark;
    } else {
      if (note->pitch >= 0 && note->pitch <= 127 && note->velocity != 0) {
        const auto pitch = static_cast<std::uint8_t>(note->pitch);
        track.channel_event(next, on, pitch, std::min<std::uint8_t>(note->velocity, 127));
        offs.push({note->start + note->sounding, pitch});
      }
      ++note;
    }
  }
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
  static constexpr std::array<std::string_view, 5> shift_labels = {"-15ma", "-8va", "oct0", "+8va",
                                                                   "+15ma"};
  switch (mark.kind) {
    case MarkKind::voice:
      return mark.value < 128 ? std::string() : "voice " + std::to_string(mark.value + 1) + ": no MIDI program";
    case MarkKind::lfo_on: return "LFO on";
    case MarkKind::lfo_off: return "LFO off";
    case MarkKind::portamento: return "portamento";
    case MarkKind::octave_shift:
      if (mark.value >= -2 && mark.value <= 2) {
        return "octave shift " + std::string(shift_labels[static_cast<std::size_t>(mark.value + 2)]);
      }
      return "octave shift oct" + std::string(mark.value > 0 ? "+" : "") + std::to_string(mark.value);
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
  std::string header = big_endian(1, 2) + big_endian(tracks, 2) + big_endian(48, 2);
  if (!write_chunk(sink, "MThd", header)) return false;
  std::string buffer;
  write_conductor_track(timeline, buffer);
  if (!write_chunk(sink, "MTrk", buffer)) return false;
  const std::vector<int> channels = midi_channels(timeline);
  for (std::size_t i = 0; i + 1 < tracks; ++i) {
    write_part_track(timeline.parts[i], channels[i], buffer);
    if (!write_chunk(sink, "MTrk", buffer)) return false;
  }
  return true;
}

}  // namespace tonvert
