// Spells the walk's commands as MML text, into a song's MML file, and its
// warnings into the song's console text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/music_file.hpp"
#include "formats/text_out.hpp"
#include "formats/voice_bank.hpp"
#include "mml/commands.hpp"
#include "mml/key_signature.hpp"
#include "mml/note_length.hpp"
#include "mml/song_output.hpp"
#include "mml/warning.hpp"

namespace tonvert {

class MmlText : public Commands {
 public:
  MmlText(SongOutput& out, const VoiceBank& bank) : mml_(out.mml), console_(out.console), bank_(bank) {}

  void song_header(std::string_view title) {
    mml_.put("#title \"");
    mml_.put_text(title);
    mml_.put('"');
    mml_.line_end();
    mml_.put("#timebase 48");
    mml_.line_end();
    title_ = title;
  }

  void part_fault(PartFault fault, int part_index, std::size_t) {
    static constexpr std::array<std::string_view, 3> warnings = {
        "missing part record", "bad part record size", "part record cut at the end of its song"};
    warn_part(console_, warnings[static_cast<std::size_t>(fault)], title_, part_index + 1);
  }

  void part_header(const PartRecord& part, const PartInfo& info) {
    static constexpr std::array<std::string_view, 3> type_names = {"FM", "PSG", "NOISE"};
    letter_ = info.letter;
    part_number_ = info.number;
    mml_.line_end();
    mml_.put(";===== ");
    mml_.put(type_names[static_cast<std::size_t>(part.type())]);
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
  void part_end() { mml_.line_end(); }

  void cut_event(std::size_t) { warn("cut event at the end of the part"); }

  void line_start() {
    mml_.line_end();
    mml_.put(letter_);
    mml_.put(' ');
  }
  void bar_separator() { mml_.put(" | "); }

  void note_shift_on() { mml_.put("k+20"); }
  void note_shift_off() { mml_.put("k-20"); }
  void default_tempo() { mml_.put("t120"); }
  void octave(int octave) {
    mml_.put('o');
    mml_.number(octave);
  }
  void octave_down() { mml_.put('<'); }
  void octave_up() { mml_.put('>'); }
  void gate(int q) {
    mml_.put('Q');
    mml_.number(q);
  }

  // A note's letters, joiners, length text and tie are stored unchecked
  // into room made once here.
  void note_text() { mml_.reserve(note_text_room); }
  void rest(bool) { mml_.push('r'); }
  void letter(std::uint8_t pitch, std::uint8_t marked) {
    static constexpr std::array<char, 7> letter_names = {'c', 'd', 'e', 'f', 'g', 'a', 'b'};
    mml_.push(letter_names[letter_index(pitch)]);
    mml_.push_unless_zero(accidental_mark(marked));
  }
  void fix_natural(std::uint8_t) { warn("fix natural"); }
  void chord_join() { mml_.push('0'); }
  void length(std::uint8_t kind, int bar_length, int) {
    if (length_code(kind) == 0) {
      mml_.put('%');
      mml_.number(bar_length);
      return;
    }
    const LengthText& entry = length_texts[kind & 31];
    mml_.push_first(entry.text, entry.size);
  }
  void tie() { mml_.push('&'); }

  void key(KeyCommand command) {
    mml_.put(command.minor ? "KI" : "KJ");
    mml_.put(tonic_name(command));
    mml_.put(' ');
  }
  void time_signature(int numerator, int denominator) {
    mml_.put("/* ");
    mml_.number(numerator);
    mml_.put('/');
    mml_.number(denominator);
    mml_.put(" */ ");
  }
  void gate_time(int q) { gate(q); }
  void bracket_open() { mml_.put('['); }
  void repeat_close_gate() { mml_.put(" Q8"); }
  void bracket_close(int count) {
    mml_.put(']');
    if (count != 0) mml_.number(count);
  }
  void repeat_break() { mml_.put(':'); }
  void skip_loop_start() { warn("skip '['"); }
  void tempo(int tempo) {
    mml_.put('t');
    mml_.number(tempo);
    mml_.put(' ');
  }
  void octave_shift(int shift) {
    static constexpr std::array<std::string_view, 5> labels = {"-15ma", "-8va", "oct0", "+8va",
                                                               "+15ma"};
    mml_.put("/* ");
    if (shift >= -2 && shift <= 2) {
      mml_.put(labels[static_cast<std::size_t>(shift + 2)]);
    } else {
      mml_.put(shift > 0 ? "oct+" : "oct");
      mml_.number(shift);
    }
    mml_.put(" */");
  }
  void voice(int n, const VoiceEntry& entry) {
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
  void volume(int value) {
    mml_.put('v');
    mml_.number(value);
    mml_.put(' ');
  }
  void lfo(bool on) { mml_.put(on ? "/* LFO ON */ " : "/* LFO OFF */ "); }
  void portamento() { mml_.put("/* Port */ "); }
  void volume_again(int value) { volume(value); }
  void tempo_again(int tempo_value) { tempo(tempo_value); }
  void voice_again(int n, const VoiceEntry& entry) { voice(n, entry); }

 private:
  // The most a note writes from its letters on: three letters with marks,
  // two joiners, eight bytes of length text and "&".
  static constexpr std::size_t note_text_room = 3 * 2 + 2 + 8 + 1;

  void warn(std::string_view what) { warn_part(console_, what, title_, part_number_); }

  TextOut& mml_;
  std::string& console_;
  const VoiceBank& bank_;
  std::string_view title_;
  char letter_ = 'A';
  int part_number_ = 1;
};

}  // namespace tonvert
