/*
 * Flattens a Timeline, and optionally its SongPositions, into one vector of 32-bit words in the
 * layout the header describes. timeline_data first sums the row sizes to reserve the vector, then
 * appends the header, the title bytes, the tempo rows and each part's head, note and mark rows.
 * Ticks pass through tick_word, which keeps their bits. When positions are given, each part's
 * written, bar and piece rows follow, then the warning rows.
 */
#include "web/bindings/song_timeline_data.hpp"

namespace tonvert::web {
namespace {

// Ticks are below 2^32; the row keeps their bits.
std::int32_t tick_word(std::uint32_t tick) { return static_cast<std::int32_t>(tick); }

}  // namespace

std::vector<std::int32_t> timeline_data(const Timeline& timeline, const SongPositions* positions) {
  std::size_t size = timeline_data_header + timeline.title.size() + 2 * timeline.tempos.size();
  for (const TimelinePart& part : timeline.parts) {
    size += timeline_data_part_head + timeline_data_note_row * part.notes.size() +
            timeline_data_mark_row * part.marks.size() + 3 * part.pieces.size();
  }
  if (positions) {
    size += 1 + 3 * positions->warnings.size();
    for (const PartPositions& part : positions->parts) size += 3 + 3 * part.written.size() + 2 * part.bars.size();
  }
  std::vector<std::int32_t> data;
  data.reserve(size);
  data.push_back(timeline_data_format);
  // The two flags are ORed together, so a cut timeline sent with positions gets 1 | 2 = 3.
  data.push_back((timeline.cut ? timeline_data_cut : 0) | (positions ? timeline_data_positions : 0));
  data.push_back(tick_word(timeline.end()));
  data.push_back(static_cast<std::int32_t>(timeline.title.size()));
  data.push_back(static_cast<std::int32_t>(timeline.tempos.size()));
  data.push_back(static_cast<std::int32_t>(timeline.parts.size()));
  // Each byte is cast to uint8_t before widening, so a byte such as 0xE9 becomes 233 rather than a
  // negative word.
  for (const char c : timeline.title) data.push_back(static_cast<std::uint8_t>(c));
  for (const TempoChange& change : timeline.tempos) {
    data.push_back(tick_word(change.tick));
    data.push_back(change.tempo);
  }
  for (const TimelinePart& part : timeline.parts) {
    // The same uint8_t cast keeps the letter's code in 0 to 255.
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
  // Without positions, the row ends after the parts and the positions flag stays clear.
  if (!positions) return data;
  // Unsigned offsets and ticks keep their bits, so 2^32 - 1 is stored as -1.
  const auto word = [&data](std::uint32_t value) { data.push_back(static_cast<std::int32_t>(value)); };
  for (std::size_t p = 0; p < timeline.parts.size(); ++p) {
    static const PartPositions none;
    // A timeline part beyond positions->parts uses an empty PartPositions. It still gets its three
    // counts, with zero written and bar rows, so every part has a block and the reader can walk
    // the blocks in order.
    const PartPositions& part = p < positions->parts.size() ? positions->parts[p] : none;
    // Played pieces come from the timeline part, not from the positions.
    const std::vector<PlayedPiece>& pieces = timeline.parts[p].pieces;
    word(static_cast<std::uint32_t>(part.written.size()));
    word(static_cast<std::uint32_t>(part.bars.size()));
    word(static_cast<std::uint32_t>(pieces.size()));
    for (const WrittenPiece& piece : part.written) {
      word(piece.text.start);
      word(piece.text.end);
      word(piece.bar);
    }
    for (const TextSpan& bar : part.bars) {
      word(bar.start);
      word(bar.end);
    }
    for (const PlayedPiece& piece : pieces) {
      word(piece.tick);
      word(piece.length);
      word(piece.written);
    }
  }
  word(static_cast<std::uint32_t>(positions->warnings.size()));
  for (const WarningPosition& warning : positions->warnings) {
    // The part number and written index are pushed as signed values, so a -1 written index stays
    // -1; only the text offset goes through word.
    data.push_back(warning.part);
    word(warning.at);
    data.push_back(warning.written);
  }
  return data;
}

}  // namespace tonvert::web
