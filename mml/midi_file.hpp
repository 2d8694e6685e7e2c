// A song's timeline as a Standard MIDI File, format 1, 48 ticks to a
// quarter note:
// - track 1: the title as its name, every tempo change (microseconds per
//   quarter, 60,000,000 / t rounded down, at most 0xFFFFFF) and the time
//   signatures of part 1;
// - one track per part, in part order, named "A FM part1" (letter, type,
//   number): key signatures where the part's key commands stand, a program
//   change at each voice change (voice numbers 0 to 127), and each note as a
//   note on with its velocity and a note off after its sounding length;
//   note offs come before note ons of the same tick. What MIDI has no event
//   for (LFO, portamento, octave shift labels, note shifts, a note outside
//   0 to 127, a cut timeline) is a text event. A note that sounds nothing
//   (at velocity 0, or for 0 ticks) or lies outside 0 to 127 is left out.
// - channels: FM and PSG parts take 1 to 9 and 11 to 16 in part order,
//   wrapping after 15 parts; NOISE parts take 10.
// Every track ends with End of Track where its part ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/byte_sink.hpp"
#include "mml/timeline.hpp"

namespace tonvert {

// Whether a note of the timeline becomes a MIDI note: a pitch from 0 to
// 127, a velocity above 0 and a sounding length above 0 ticks (a short
// note at Q1 sounds for none).
constexpr bool has_midi_note(const TimelineNote& note) {
  return static_cast<std::uint32_t>(note.pitch) <= 127 && note.velocity != 0 && note.sounding != 0;
}

// Where a MIDI file's bytes are made before they go to the sink, a few
// track chunks at a time. A caller that writes file after file keeps one:
// it grows to the largest track and stays, and its new room is not
// cleared, so that only the bytes written take memory.
class MidiFileStorage {
 public:
  // The storage, with room for at least `size` bytes; the first `kept`
  // bytes stay as they were.
  char8_t* room(std::size_t size, std::size_t kept);

 private:
  std::unique_ptr<char8_t[]> bytes_;
  std::size_t capacity_ = 0;
};

// Writes the file into the sink, in writes of 64 KiB or more (the last one
// less); false when one failed.
bool write_midi_file(const Timeline& timeline, ByteSink& sink);
bool write_midi_file(const Timeline& timeline, ByteSink& sink, MidiFileStorage& storage);

// The channel (0 to 15) of each part of a song, in part order.
std::vector<int> midi_channels(const Timeline& timeline);

// The text event of a mark that MIDI has no event for; empty for the marks
// that have one (key, time signature, voice 0 to 127).
std::string midi_mark_text(const TimelineMark& mark);

}  // namespace tonvert
