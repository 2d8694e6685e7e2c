// Spells the walk's commands as MML text, into a song's MML file, and keeps
// its warnings with the song's output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/music_file.hpp"
#include "formats/text_out.hpp"
#include "formats/voice_bank.hpp"
#include "mml/commands.hpp"
#include "mml/control_events.hpp"
#include "mml/key_signature.hpp"
#include "mml/note_length.hpp"
#include "mml/song_output.hpp"
#include "mml/warning.hpp"

namespace tonvert {

class MmlText {
 public:
  MmlText(SongOutput& out, const VoiceBank& bank, int song_number)
      : mml_(out.mml), warnings_(out.warnings), bank_(bank), song_number_(song_number) {}

  void operator()(cmd::SongHeader header) {
    mml_.put("#title \"");
    mml_.put_text(header.title);
    mml_.put('"');
    mml_.line_end();
    mml_.put("#timebase 48");
    mml_.line_end();
  }

  // Out of line and cold: warnings are rare, and the note path stays small
  // without them.
  [[gnu::noinline, gnu::cold]] void operator()(Warning warning) {
    warning.song = song_number_;
    warnings_.push_back(warning);
  }

  void operator()(const cmd::PartHeader& header) {
    const PartRecord& part = header.part;
    const PartInfo& info = header.info;
    letter_ = info.letter;
    mml_.line_end();
    mml_.put(";===== ");
    mml_.put(part_type_name(part.type()));
    mml_.put(" part");
    mml_.number(info.number);
    mml_.put(" (chord:");
    mml_.number(part.chord_value() + 1);
    mml_.put(") =====");
    mml_.line_end();
    mml_.put(info.letter);
    mml_.put(" C");
    mml_.number(info.number);
    mml_.put(" v88 l16 Q8 ");
    if (part.psg_bit()) mml_.put("@80 ");
  }
  void operator()(cmd::PartEnd) { mml_.line_end(); }

  void operator()(cmd::LineStart) {
    mml_.line_end();
    mml_.put(letter_);
    mml_.put(' ');
  }
  void operator()(cmd::BarSeparator) { mml_.put(" | "); }

  void operator()(cmd::NoteShiftOn) { mml_.put("k+20"); }
  void operator()(cmd::NoteShiftOff) { mml_.put("k-20"); }
  void operator()(cmd::DefaultTempo) { mml_.put("t120"); }
  void operator()(cmd::Octave octave) {
    mml_.put('o');
    mml_.number(octave.octave);
  }
  void operator()(cmd::OctaveDown) { mml_.put('<'); }
  void operator()(cmd::OctaveUp) { mml_.put('>'); }
  void operator()(cmd::Gate gate) { put_gate(gate.q); }

  // A note's letters, joiners, length text and tie are stored unchecked
  // into room made once here.
  void operator()(cmd::NoteText) { mml_.reserve(note_text_room); }
  void operator()(cmd::Rest) { mml_.push('r'); }
  void operator()(cmd::Letter letter) {
    static constexpr std::array<char, 7> letter_names = {'c', 'd', 'e', 'f', 'g', 'a', 'b'};
    mml_.push(letter_names[letter_index(letter.pitch)]);
    mml_.push_unless_zero(accidental_mark(letter.marked));
  }
  void operator()(cmd::ChordJoin) { mml_.push('0'); }
  void operator()(cmd::Length length) {
    if (length_code(length.kind) == 0) {
      mml_.put('%');
      mml_.number(length.bar_length);
      return;
    }
    const LengthText& entry = length_texts[length.kind & 31];
    mml_.push_first(entry.text, entry.size);
  }
  void operator()(cmd::Tie) { mml_.push('&'); }

  void operator()(cmd::Key key) {
    mml_.put(key.key.minor ? "KI" : "KJ");
    mml_.put(tonic_name(key.key));
    mml_.put(' ');
  }
  void operator()(cmd::TimeSignature signature) {
    mml_.put("/* ");
    mml_.number(signature.numerator);
    mml_.put('/');
    mml_.number(signature.denominator);
    mml_.put(" */ ");
  }
  void operator()(cmd::GateTime gate) { put_gate(gate.q); }
  void operator()(cmd::BracketOpen) { mml_.put('['); }
  void operator()(cmd::RepeatCloseGate) { mml_.put(" Q8"); }
  void operator()(cmd::BracketClose close) {
    mml_.put(']');
    if (close.count != 0) mml_.number(close.count);
  }
  void operator()(cmd::RepeatBreak) { mml_.put(':'); }
  void operator()(cmd::Tempo tempo) {
    mml_.put('t');
    mml_.number(tempo.tempo);
    mml_.put(' ');
  }
  void operator()(cmd::OctaveShift shift) {
    mml_.put("/* ");
    mml_.put(octave_shift_label(shift.shift));
    mml_.put(" */");
  }
  void operator()(const cmd::Voice& voice) {
    const int n = voice.n;
    const VoiceEntry& entry = voice.entry;
    if (entry.text) {
      mml_.put_text(*entry.text);
    } else {
      mml_.put("@0");
    }
    mml_.put("/* ");
    if (bank_.has_name(n)) {
      mml_.put_text(bank_.name(n));
    } else {
      mml_.put('#');
      mml_.number(n);
    }
    mml_.put(" */ ");
  }
  void operator()(cmd::Volume volume) {
    mml_.put('v');
    mml_.number(volume.value);
    mml_.put(' ');
  }
  void operator()(cmd::Lfo lfo) { mml_.put(lfo.on ? "/* LFO ON */ " : "/* LFO OFF */ "); }
  void operator()(cmd::Portamento) { mml_.put("/* Port */ "); }
  void operator()(cmd::VolumeAgain volume) { (*this)(cmd::Volume{volume.value}); }
  void operator()(cmd::TempoAgain tempo) { (*this)(cmd::Tempo{tempo.tempo}); }
  void operator()(const cmd::VoiceAgain& voice) { (*this)(cmd::Voice{voice.n, voice.entry}); }
  void operator()(cmd::AddedTie) { mml_.put('&'); }

  // The rest of the commands write nothing.
  template <class Command>
  void operator()(const Command&) {}

 private:
  void put_gate(int q) {
    mml_.put('Q');
    mml_.number(q);
  }

  // The most a note writes from its letters on: three letters with marks,
  // two joiners, eight bytes of length text and "&".
  static constexpr std::size_t note_text_room = 3 * 2 + 2 + 8 + 1;

  TextOut& mml_;
  std::vector<Warning>& warnings_;
  const VoiceBank& bank_;
  int song_number_;
  char letter_ = 'A';
};

}  // namespace tonvert
