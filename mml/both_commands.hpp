// Hands every command of the walk to two consumers in turn, so that one walk
// can make the MML text and the timeline of a song together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mml/commands.hpp"

namespace tonvert {

// Passes each walk command on to two consumers: every method calls the method of the same name on
// the first consumer, then on the second, with the same arguments, so one walk of a song feeds
// both. It owns neither consumer but keeps references to them, so both must outlive it, and each
// consumer's state stays its own. No method returns a value or looks at what a consumer did. The
// first-then-second order holds in every method, so the second consumer always acts on a command
// after the first has.
template <class First, class Second>
class BothCommands : public Commands {
 public:
  BothCommands(First& first, Second& second) : first_(first), second_(second) {}

  // This only compiles when both consumer types declare a static lists_unrendered member and both
  // are false, since a consumer that lists the events after the end event would be the only one to
  // get them.
  static_assert(!First::lists_unrendered && !Second::lists_unrendered,
                "events after the end event are listed by one consumer alone");

  void song_header(std::string_view title) {
    first_.song_header(title);
    second_.song_header(title);
  }
  // The second consumer gets the same fault, part index and start even after the first has acted
  // on them.
  void part_fault(PartFault fault, int part_index, std::size_t start) {
    first_.part_fault(fault, part_index, start);
    second_.part_fault(fault, part_index, start);
  }
  void parts_end(std::size_t end) {
    first_.parts_end(end);
    second_.parts_end(end);
  }
  // Both consumers get references to the same PartRecord and PartInfo, not copies of them.
  void part_header(const PartRecord& part, const PartInfo& info) {
    first_.part_header(part, info);
    second_.part_header(part, info);
  }
  void part_end() {
    first_.part_end();
    second_.part_end();
  }
  // The event's offset and size reach both consumers before any command inside the event, in the
  // order the walk calls them.
  void event_begin(std::size_t at, std::size_t size) {
    first_.event_begin(at, size);
    second_.event_begin(at, size);
  }
  void event_end() {
    first_.event_end();
    second_.event_end();
  }
  void cut_event(std::size_t at) {
    first_.cut_event(at);
    second_.cut_event(at);
  }
  void line_start() {
    first_.line_start();
    second_.line_start();
  }
  void bar_separator() {
    first_.bar_separator();
    second_.bar_separator();
  }
  void note_shift_on() {
    first_.note_shift_on();
    second_.note_shift_on();
  }
  void note_shift_off() {
    first_.note_shift_off();
    second_.note_shift_off();
  }
  void default_tempo() {
    first_.default_tempo();
    second_.default_tempo();
  }
  void octave(int octave) {
    first_.octave(octave);
    second_.octave(octave);
  }
  void octave_down() {
    first_.octave_down();
    second_.octave_down();
  }
  void octave_up() {
    first_.octave_up();
    second_.octave_up();
  }
  void gate(int q) {
    first_.gate(q);
    second_.gate(q);
  }
  void note_text() {
    first_.note_text();
    second_.note_text();
  }
  void rest(bool tie_continuation) {
    first_.rest(tie_continuation);
    second_.rest(tie_continuation);
  }
  // Both consumers get the same pitch and marked bytes, so neither can change what the other sees.
  void letter(std::uint8_t pitch, std::uint8_t marked) {
    first_.letter(pitch, marked);
    second_.letter(pitch, marked);
  }
  void fix_natural(std::uint8_t pitch) {
    first_.fix_natural(pitch);
    second_.fix_natural(pitch);
  }
  void chord_join() {
    first_.chord_join();
    second_.chord_join();
  }
  // The kind byte, bar length and ticks are passed on unchanged, so both consumers agree on the
  // note's length.
  void length(std::uint8_t kind, int bar_length, int ticks) {
    first_.length(kind, bar_length, ticks);
    second_.length(kind, bar_length, ticks);
  }
  void tie() {
    first_.tie();
    second_.tie();
  }
  void key(KeyCommand command) {
    first_.key(command);
    second_.key(command);
  }
  void time_signature(int numerator, int denominator) {
    first_.time_signature(numerator, denominator);
    second_.time_signature(numerator, denominator);
  }
  void gate_time(int q) {
    first_.gate_time(q);
    second_.gate_time(q);
  }
  void bracket_open() {
    first_.bracket_open();
    second_.bracket_open();
  }
  void repeat_close_gate() {
    first_.repeat_close_gate();
    second_.repeat_close_gate();
  }
  // The count is passed on unchanged to both consumers.
  void bracket_close(int count) {
    first_.bracket_close(count);
    second_.bracket_close(count);
  }
  void repeat_break() {
    first_.repeat_break();
    second_.repeat_break();
  }
  void skip_loop_start() {
    first_.skip_loop_start();
    second_.skip_loop_start();
  }
  void tempo(int tempo) {
    first_.tempo(tempo);
    second_.tempo(tempo);
  }
  void octave_shift(int shift) {
    first_.octave_shift(shift);
    second_.octave_shift(shift);
  }
  // Both consumers get a reference to the same VoiceEntry the walk chose.
  void voice(int n, const VoiceEntry& entry) {
    first_.voice(n, entry);
    second_.voice(n, entry);
  }
  void volume(int value) {
    first_.volume(value);
    second_.volume(value);
  }
  void lfo(bool on) {
    first_.lfo(on);
    second_.lfo(on);
  }
  void portamento() {
    first_.portamento();
    second_.portamento();
  }
  void volume_again(int value) {
    first_.volume_again(value);
    second_.volume_again(value);
  }
  void tempo_again(int tempo) {
    first_.tempo_again(tempo);
    second_.tempo_again(tempo);
  }
  // As in voice, both consumers get the same VoiceEntry reference.
  void voice_again(int n, const VoiceEntry& entry) {
    first_.voice_again(n, entry);
    second_.voice_again(n, entry);
  }
  void unwritable_tie() {
    first_.unwritable_tie();
    second_.unwritable_tie();
  }

 private:
  // These are references, so each forwarded call updates the consumer objects that the caller
  // holds.
  First& first_;
  Second& second_;
};

}  // namespace tonvert
