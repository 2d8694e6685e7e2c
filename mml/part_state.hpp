// The working record of the part writer for one part, shared with the
// control event writer; and what is fixed for the whole part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "formats/byte_view.hpp"
#include "formats/voice_table.hpp"
#include "mml/key_signature.hpp"

namespace tonvert {

struct FaithfulState;  // mml/faithful.hpp

// How the walk writes: the standard text, or with --faithful the text that
// plays what the file holds where the played order departs from the file
// order (mml/faithful.hpp).
enum class WalkMode { standard, faithful };

// "No octave written yet": a state of its own, below every octave a note can
// have (octave offsets are 16-bit, shifts 8-bit).
inline constexpr int no_octave = std::numeric_limits<int>::min();

enum class NoteShift {
  idle,     // no shift open
  armed,    // "k+20" written; the next note is the shifted one
  closing,  // the shifted note is written; "k-20" is due
};

// Q values by articulation; entry 0 changes with gate times and repeat
// closes, and starts at 8 in every part.
inline constexpr std::array<int, 4> initial_gate_table = {8, 8, 4, 2};

// A "[" that the part has written and no "]" has closed yet, as the MML
// reads its brackets: a "]" closes the innermost one still open, whichever
// events wrote the two.
struct OpenBracket {
  KeyCommand key_at_open;         // the key command in force at its "["
  std::uint32_t keys_at_open;     // key signature events written before its "["
  bool has_break = false;         // a ":" was written while it was the innermost
};

struct PartState {
  bool line_start_pending = true;
  bool bar_separator_pending = false;
  int bars_on_line = 0;
  int ticks_in_bar = 0;
  int bar_length = 192;
  // The octave the last note wrote; no_octave after a part start, a written
  // repeat or block bracket or loop start, so the next note writes "o%d".
  int written_octave = no_octave;
  int octave_shift = 0;
  const VoiceEntry* voice = nullptr;  // the current voice entry
  int volume_level = 4;
  int written_articulation = 0;
  int repeat_depth = 0;
  NoteShift note_shift = NoteShift::idle;
  bool tie_pending = false;
  std::array<int, 4> gate_table = initial_gate_table;
  bool block_open = false;
  ContradictedAccidentals contradicted_accidentals = c_major_contradictions;
  MeasureAccidentals measure_accidentals{};
  // The key command of the last key signature event ("KJc " before any),
  // and how many key signature events the part has written.
  KeyCommand key_command{false, 0};
  std::uint32_t keys_written = 0;
  // The part's open brackets, and with WalkMode::faithful what the reader
  // holds: kept by the song's walk for its parts (PartStacks in
  // part_walk.hpp), beside the part state, so that the part state stays a
  // plain record.
  std::vector<OpenBracket>* open_brackets = nullptr;
  FaithfulState* faithful = nullptr;
};


// What a song's parts share: the tempo, 0 until the song writes a tempo
// above 0 or the default tempo; and the voices its voice changes select.
struct SongState {
  int tempo = 0;
  UsedVoices voices{};
};

// What a part is, fixed while it is written.
struct PartInfo {
  char letter;             // 'A' + part index
  int number;              // part index + 1
  int chord_size;          // pitch bytes per note event: 1, or 3 in a chord part
  std::size_t note_size;   // bytes per note event: 2, or 4 in a chord part
  ByteView events;         // the event stream
  std::size_t record_start;  // where the part record starts in its song record
};

}  // namespace tonvert
