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
#include "mml/part_state.hpp"
#include "mml/timeline.hpp"

namespace tonvert {

class TimelineRecorder {
 public:
  void operator()(cmd::SongHeader header);
  void operator()(const cmd::PartHeader& header);
  void operator()(cmd::PartEnd);

  void operator()(cmd::NoteShiftOn) { add_mark(MarkKind::note_shift_on); }
  void operator()(cmd::NoteShiftOff) { add_mark(MarkKind::note_shift_off); }
  void operator()(cmd::DefaultTempo) { add(Op::tempo, 120); }
  // A note's octave and Q value are steps of their own; its letters and
  // length, or a rest's length, are one step.
  void operator()(const cmd::Note& note) {
    switch (note.octave_form) {
      case cmd::OctaveForm::same: break;
      case cmd::OctaveForm::down: add(Op::octave_step, -1); break;
      case cmd::OctaveForm::up: add(Op::octave_step, 1); break;
      case cmd::OctaveForm::absolute: add(Op::octave, note.octave); break;
    }
    if (note.q != 0) add(Op::gate, note.q);
    // 5 bits a letter, the first highest: its index << 2 | its mark.
    std::uint32_t letters = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(note.letter_count); ++i) {
      const cmd::NoteLetter letter = note.letters[i];
      letters = letters << 5 | static_cast<std::uint32_t>(letter.letter) << 2 | letter.accidental;
    }
    steps_.push_back({note.letter_count == 0 ? Op::rest : Op::note, static_cast<std::uint8_t>(note.letter_count),
                      static_cast<std::int32_t>(letters << 16 | static_cast<std::uint32_t>(note.ticks))});
    if (note.tied) add(Op::tie);
  }

  void operator()(cmd::Key key) {
    add(Op::key, key.key.name_index, static_cast<std::uint8_t>(key.key.minor));
  }
  void operator()(cmd::TimeSignature signature) {
    add(Op::time_signature, signature.numerator, static_cast<std::uint8_t>(signature.denominator));
  }
  void operator()(cmd::GateTime gate) { add(Op::gate, gate.q); }
  void operator()(cmd::BracketOpen);
  void operator()(cmd::RepeatCloseGate) { add(Op::gate, 8); }
  void operator()(cmd::BracketClose close);
  void operator()(cmd::RepeatBreak);
  void operator()(cmd::Tempo tempo) { add(Op::tempo, tempo.tempo); }
  void operator()(cmd::OctaveShift shift) { add_mark(MarkKind::octave_shift, shift.shift); }
  void operator()(const cmd::Voice& voice) { add(Op::voice, voice.n); }
  void operator()(cmd::Volume volume) { add(Op::volume, volume.value); }
  void operator()(cmd::Lfo lfo) { add_mark(lfo.on ? MarkKind::lfo_on : MarkKind::lfo_off); }
  void operator()(cmd::Portamento) { add_mark(MarkKind::portamento); }
  void operator()(cmd::GateAgain gate) { add(Op::gate, gate.q); }
  void operator()(cmd::VolumeAgain volume) { add(Op::volume, volume.value); }
  void operator()(cmd::TempoAgain tempo) { add(Op::tempo, tempo.tempo); }
  void operator()(const cmd::VoiceAgain& voice) { add(Op::voice, voice.n); }
  void operator()(cmd::AddedTie) { add(Op::tie); }

  // The rest of the commands change nothing the MML plays.
  template <class Command>
  void operator()(const Command&) {}

  // Whether the parts get their notes' details (TimelinePart::details).
  void record_details(bool on) { details_ = on; }
  // Whether each part keeps its pieces (TimelinePart::pieces): every note
  // and rest as it plays, with the written note or rest it is. Off by
  // default; a song keeps at most timeline_note_limit of them.
  void keep_pieces(bool keep) { keep_pieces_ = keep; }

  // The timeline of the song walked since its song header, valid until the
  // next song header.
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
    mark,            // a mark and no more; small: its kind, value: its value
  };
  struct Step {
    Op op;
    std::uint8_t small;
    std::int32_t value;
  };

  void add(Op op, std::int32_t value = 0, std::uint8_t small = 0) {
    steps_.push_back({op, small, value});
  }
  void add_mark(MarkKind kind, std::int32_t value = 0) {
    add(Op::mark, value, static_cast<std::uint8_t>(kind));
  }
  template <bool notes_only>
  void play(TimelinePart& part);

  Timeline timeline_;
  std::vector<TimelinePart> spare_parts_;  // storage of earlier songs' parts
  std::vector<Step> steps_;                // the current part's commands
  std::vector<std::int32_t> open_brackets_;  // their bracket opens not yet closed
  std::size_t notes_played_ = 0;           // in the song
  std::size_t steps_played_ = 0;           // in the song
  bool details_ = false;
  std::size_t pieces_kept_ = 0;            // in the song
  bool keep_pieces_ = false;
};

// Walks a song into the recorder (which keeps its storage): its timeline is
// then the recorder's, as the text of the mode plays.
void record_song(const SongRecord& song, const Collection& collection, TimelineRecorder& recorder,
                 WalkMode mode = WalkMode::standard);

// The timeline of a song as its MML text plays, with the voice table's
// offsets (which reach the text as octaves and volumes); with
// WalkMode::faithful, as the text of --faithful plays: what the file holds.
// With `details`, each part has its notes' details.
Timeline song_timeline(const SongRecord& song, const Collection& collection,
                       WalkMode mode = WalkMode::standard, bool details = false);

}  // namespace tonvert
