#include "web/bindings/song_timeline_data.hpp"

namespace tonvert::web {
namespace {

// Ticks are below 2^32; the row keeps their bits.
std::int32_t tick_word(std::uint32_t tick) { return static_cast<std::int32_t>(tick); }

}  // namespace

std::vector<std::int32_t> timeline_data(const Timeline& timeline) {
  std::size_t size = timeline_data_header + timeline.title.size() + 2 * timeline.tempos.size();
  for (const TimelinePart& part : timeline.parts) {
    size += timeline_data_part_head + timeline_data_note_row * part.notes.size() +
            timeline_data_mark_row * part.marks.size();
  }
  std::vector<std::int32_t> data;
  data.reserve(size);
  data.push_back(timeline_data_format);
  data.push_back(timeline.cut ? 1 : 0);
  data.push_back(tick_word(timeline.end()));
  data.push_back(static_cast<std::int32_t>(timeline.title.size()));
  data.push_back(static_cast<std::int32_t>(timeline.tempos.size()));
  data.push_back(static_cast<std::int32_t>(timeline.parts.size()));
  for (const char c : timeline.title) data.push_back(static_cast<std::uint8_t>(c));
  for (const TempoChange& change : timeline.tempos) {
    data.push_back(tick_word(change.tick));
    data.push_back(change.tempo);
  }
  for (const TimelinePart& part : timeline.parts) {
    data.push_back(static_cast<std::uint8_t>(part.letter));
    data.push_back(part.number);
    data.push_back(static_cast<std::int32_t>(part.type));
    data.push_back(part.chord_value);
    data.push_back(tick_word(part.end));
    data.push_back(static_cast<std::int32_t>(part.notes.size()));
    data.push_back(static_cast<std::int32_t>(part.marks.size()));
    for (const TimelineNote& note : part.notes) {
      data.push_back(tick_word(note.start));
      data.push_back(tick_word(note.length));
      data.push_back(tick_word(note.sounding));
      data.push_back(note.pitch);
      data.push_back(note.velocity);
      data.push_back(note.voice);
      data.push_back(note.chord ? 1 : 0);
    }
    for (const TimelineMark& mark : part.marks) {
      data.push_back(tick_word(mark.tick));
      data.push_back(static_cast<std::int32_t>(mark.kind));
      data.push_back(mark.value);
      data.push_back(mark.value2);
    }
  }
  return data;
}

}  // namespace tonvert::web
