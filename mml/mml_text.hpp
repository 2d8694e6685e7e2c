// Spells the walk's commands as MML text, into a song's MML file, and keeps
// its warnings with the song's output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

  // A note's text in one piece, through a cursor: each piece is stored
  // whole and the cursor moved by the size it keeps, so that what changes
  // from note to note (octave, Q value, accidental mark, length) costs no
  // branch. Numbers of more than one digit and the bar length of length
  // code 0 take a branch that music seldom takes. Inlined into the walk's
  // note step, so that the note's values stay in registers.
  [[gnu::always_inline]] void operator()(const cmd::Note& note) {
    char* at = mml_.begin_write(note_text_room);
    at = put_octave(at, note.octave_form, note.octave);
    at = put_q(at, note.q);
    at = put_letters(at, note);
    at = put_length(at, note);
    *at = '&';
    at += note.tied ? 1 : 0;
    mml_.end_write(at);
  }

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
  void operator()(cmd::GateTime gate) {
    mml_.put('Q');
    mml_.number(gate.q);
  }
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
  void operator()(cmd::GateAgain gate) { (*this)(cmd::GateTime{gate.q}); }
  void operator()(cmd::VolumeAgain volume) { (*this)(cmd::Volume{volume.value}); }
  void operator()(cmd::TempoAgain tempo) { (*this)(cmd::Tempo{tempo.tempo}); }
  void operator()(const cmd::VoiceAgain& voice) { (*this)(cmd::Voice{voice.n, voice.entry}); }
  void operator()(cmd::AddedTie) { mml_.put('&'); }

  // The rest of the commands write nothing.
  template <class Command>
  void operator()(const Command&) {}

 private:
  // The most a note's text takes, with what its pieces store beyond what
  // they keep: an octave or Q value of up to 12 bytes each ("o" or "Q" and
  // an int), three letters with marks and two joiners, 12 bytes of length
  // text ("%" and the bar length; eight bytes are stored for the others)
  // and "&".
  static constexpr std::size_t note_text_room = 12 + 12 + (3 * 2 + 2) + 12 + 1;

  static char* put_octave(char* at, cmd::OctaveForm form, int octave) {
    if (static_cast<unsigned>(octave) > 9) [[unlikely]] {
      switch (form) {
        case cmd::OctaveForm::same: return at;
        case cmd::OctaveForm::down: *at = '<'; return at + 1;
        case cmd::OctaveForm::up: *at = '>'; return at + 1;
        case cmd::OctaveForm::absolute: *at = 'o'; return TextOut::number_at(at + 1, octave);
      }
    }
    static constexpr std::array<char, 4> marks = {0, '<', '>', 'o'};
    static constexpr std::array<std::uint8_t, 4> sizes = {0, 1, 1, 2};
    const auto f = static_cast<std::size_t>(form);
    at[0] = marks[f];
    at[1] = static_cast<char>('0' + octave);
    return at + sizes[f];
  }

  // "Q%d", or nothing for 0.
  static char* put_q(char* at, int q) {
    at[0] = 'Q';
    if (static_cast<unsigned>(q) > 9) [[unlikely]] return TextOut::number_at(at + 1, q);
    at[1] = static_cast<char>('0' + q);
    return at + (q != 0 ? 2 : 0);
  }

  // "r" or the first letter and its mark, then "0" and each further letter.
  // The letters are read a field at a time: a letter's two bytes were
  // stored one by one, and a load of both at once would wait for the stores
  // to reach the cache.
  static char* put_letters(char* at, const cmd::Note& note) {
    static constexpr std::array<char, 7> letter_names = {'c', 'd', 'e', 'f', 'g', 'a', 'b'};
    const int count = note.letter_count;
    const char first_mark = accidental_mark(note.letters[0].accidental);
    at[0] = count != 0 ? letter_names[note.letters[0].letter] : 'r';
    at[1] = first_mark;
    at += 1 + ((count != 0) & (first_mark != 0));
    for (std::size_t i = 1; i < static_cast<std::size_t>(count); ++i) {
      const char mark = accidental_mark(note.letters[i].accidental);
      at[0] = '0';
      at[1] = letter_names[note.letters[i].letter];
      at[2] = mark;
      at += 2 + (mark != 0);
    }
    return at;
  }

  static char* put_length(char* at, const cmd::Note& note) {
    if (length_code(note.kind) == 0) [[unlikely]] {
      *at = '%';
      return TextOut::number_at(at + 1, note.bar_length);
    }
    const LengthText& entry = length_texts[note.kind & 31];
    std::memcpy(at, entry.text, sizeof entry.text);
    return at + entry.size;
  }

  TextOut& mml_;
  std::vector<Warning>& warnings_;
  const VoiceBank& bank_;
  int song_number_;
  char letter_ = 'A';
};

}  // namespace tonvert
