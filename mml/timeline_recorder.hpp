// Builds a song's timeline from the walk's commands: each part's commands
// are kept as they come, as compact steps, and played at the part's end the
// way an MML compiler reads the text, with brackets unrolled. One recorder
// can serve song after song: it keeps its storage, so that a run over a
// collection does not allocate for every song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/music_file.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/key_signature.hpp"
#include "mml/timeline.hpp"

namespace tonvert {

class TimelineRecorder : public Commands {
 public:
  void song_header(std::string_view title);
  void part_header(const PartRecord& part, const PartInfo& info);
  void part_end();

  void note_shift_on() { add(Op::note_shift_on); }
  void note_shift_off() { add(Op::note_shift_off); }
  void default_tempo() { add(Op::tempo, 120); }
  void octave(int octave) { add(Op::octave, octave); }
  void octave_down() { add(Op::octave_step, -1); }
  void octave_up() { add(Op::octave_step, 1); }
  void gate(int q) { add(Op::gate, q); }
  void rest(bool) {
    letters_ = 0;
    letter_count_ = 0;
  }
  // A letter and its mark, packed: 5 bits a letter, three letters at most.
  void letter(std::uint8_t pitch, std::uint8_t marked) {
    letters_ = letters_ << 5 | static_cast<std::uint32_t>(letter_index(pitch)) << 2 |
               static_cast<std::uint32_t>(tonvert::accidental(marked));
    ++letter_count_;
  }
  // A note's letters and length, or a rest's length, are one step.
  void length(std::uint8_t, int, int ticks) {
    steps_.push_back({letter_count_ == 0 ? Op::rest : Op::note, letter_count_,
                      static_cast<std::int32_t>(letters_ << 16 | static_cast<std::uint32_t>(ticks))});
    letters_ = 0;
    letter_count_ = 0;
  }
  void tie() { add(Op::tie); }

  void key(KeyCommand command) {
    add(Op::key, command.name_index, static_cast<std::uint8_t>(command.minor));
  }
  void time_signature(int numerator, int denominator) {
    add(Op::time_signature, numerator, static_cast<std::uint8_t>(denominator));
  }
  void gate_time(int q) { add(Op::gate, q); }
  void bracket_open();
  void repeat_close_gate() { add(Op::gate, 8); }
  void bracket_close(int count);
  void repeat_break();
  void tempo(int tempo) { add(Op::tempo, tempo); }
  void octave_shift(int shift) { add(Op::octave_shift, shift); }
  void voice(int n, const VoiceEntry&) { add(Op::voice, n); }
  void volume(int value) { add(Op::volume, value); }
  void lfo(bool on) { add(on ? Op::lfo_on : Op::lfo_off); }
  void portamento() { add(Op::portamento); }
  void volume_again(int value) { volume(value); }
  void tempo_again(int tempo_value) { tempo(tempo_value); }
  void voice_again(int n, const VoiceEntry& entry) { voice(n, entry); }

  // Whether the parts get their notes' details (TimelinePart::details).
  void record_details(bool on) { details_ = on; }

  // The timeline of the song walked since song_header, valid until the
  // next song_header.
  const Timeline& timeline() const { return timeline_; }
  Timeline take() { return std::move(timeline_); }

 private:
  enum class Op : std::uint8_t {
    octave,          // value: the octave
    octave_step,     // value: -1 or +1
    gate,            // value: Q
    rest,            // value: ticks
    note,            // small: letters 1 to 3; value: ticks in the low 16 bits, above them
                     // the letters, the first highest, each its index << 2 | mark
    tie,
    key,             // value: tonic name index, small: minor
    time_signature,  // value: numerator, small: denominator
    bracket_open,    // value: its bracket close, or -1
    bracket_close,   // value: its bracket open, or -1; small: the count, 0 for 2
    repeat_break,    // value: the innermost bracket open at it, or -1
    tempo,           // value: the tempo
    volume,          // value: the velocity
    voice,           // value: the voice number
    octave_shift,    // value: the shift
    lfo_on,
    lfo_off,
    portamento,
    note_shift_on,
    note_shift_off,
  };
  struct Step {
    Op op;
    std::uint8_t small;
    std::int32_t value;
  };

  void add(Op op, std::int32_t value = 0, std::uint8_t small = 0) {
    steps_.push_back({op, small, value});
  }
  void play(TimelinePart& part);

  Timeline timeline_;
  std::vector<TimelinePart> spare_parts_;  // storage of earlier songs' parts
  std::vector<Step> steps_;                // the current part's commands
  std::vector<std::int32_t> open_brackets_;  // their bracket opens not yet closed
  std::uint32_t letters_ = 0;              // the note's letters so far
  std::uint8_t letter_count_ = 0;
  std::size_t notes_played_ = 0;           // in the song
  std::size_t steps_played_ = 0;           // in the song
  bool details_ = false;
};

// The timeline of a song as its MML text plays, with the voice table's
// offsets (which reach the text as octaves and volumes); with
// WalkMode::faithful, as the text of --faithful plays: what the file holds.
// With `details`, each part has its notes' details.
Timeline song_timeline(const SongRecord& song, const Collection& collection,
                       WalkMode mode = WalkMode::standard, bool details = false);

}  // namespace tonvert
