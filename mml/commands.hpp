// The commands that the song and part walk decides, in the order in which
// they stand in the MML text. The walk (mml/part_walk.hpp) owns every
// decision: which octave form, whether a Q value is due, which accidental
// mark, whether a note is tied, whether a bracket is written. Its consumers
// only act on the commands: the MML text spells them, the timeline plays
// them, the dump's listing describes them.
//
// A consumer derives from Commands and hides the hooks it needs; the walk is
// a template over the consumer, so every call is a direct call that the
// compiler can inline, and a hook a consumer leaves alone costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/music_file.hpp"
#include "formats/voice_table.hpp"
#include "mml/part_state.hpp"

namespace tonvert {

// Why a part record is not written whole.
enum class PartFault {
  missing,   // its head lies outside the song record: it and the rest are not written
  bad_size,  // its record size is below its head: it and the rest are not written
  cut,       // it runs past its song record: written up to there
};

struct Commands {
  // --- Song and part frame ---
  // "#title" and "#timebase" of a song.
  void song_header(std::string_view /*title*/) {}
  // A part record that is not written whole; part_index counts from 0, and
  // the record starts at `start` of the song record.
  void part_fault(PartFault /*fault*/, int /*part_index*/, std::size_t /*start*/) {}
  // The chain of part records ended where the part count says, at `end` of
  // the song record.
  void parts_end(std::size_t /*end*/) {}
  // The comment line and the settings line of a part ("A C1 v88 l16 Q8 ").
  void part_header(const PartRecord& /*part*/, const PartInfo& /*info*/) {}
  // The last line end of a part.
  void part_end() {}

  // --- Events, for listings: each event of the stream as it is reached ---
  void event_begin(std::size_t /*at*/, std::size_t /*size*/) {}
  void event_end() {}
  // An event that does not fit in what is left of the stream.
  void cut_event(std::size_t /*at*/) {}
  // Events after the end event are reached only for consumers that list
  // them; they are not rendered.
  static constexpr bool lists_unrendered = false;
  void unrendered_event(std::size_t /*at*/, std::size_t /*size*/) {}
  void unrendered_cut_event(std::size_t /*at*/) {}

  // --- Line layout ---
  void line_start() {}     // a new line with the part letter
  void bar_separator() {}  // " | "

  // --- Notes ---
  void note_shift_on() {}   // "k+20"
  void note_shift_off() {}  // "k-20"
  void default_tempo() {}   // "t120"
  void octave(int /*octave*/) {}  // "o%d"
  void octave_down() {}           // "<"
  void octave_up() {}             // ">"
  void gate(int /*q*/) {}         // "Q%d" of a note's articulation
  // The start of a note's letters or rest, length and tie: the text of one
  // note event from here on is at most 17 bytes.
  void note_text() {}
  // "r": a rest, an empty first chord slot, or a note that a tie leads into
  // (tie_continuation).
  void rest(bool /*tie_continuation*/) {}
  // A letter and its accidental mark: the letter of `pitch`, the mark of the
  // accidental bits of `marked` (the pitch byte after the natural fix and the
  // measure accidentals).
  void letter(std::uint8_t /*pitch*/, std::uint8_t /*marked*/) {}
  // The natural fix changed this pitch byte.
  void fix_natural(std::uint8_t /*pitch*/) {}
  void chord_join() {}  // "0" between the letters of a chord
  // The length text of a note kind byte ("4.", "%32", "%" and the bar
  // length for length code 0); the note lasts `ticks`.
  void length(std::uint8_t /*kind*/, int /*bar_length*/, int /*ticks*/) {}
  void tie() {}  // "&"

  // --- Control events ---
  void key(KeyCommand /*command*/) {}
  void time_signature(int /*numerator*/, int /*denominator*/) {}  // "/* %d/%d */ "
  void gate_time(int /*q*/) {}      // "Q%d" of a gate time event
  void bracket_open() {}            // "[": repeat open, block open, loop start
  void repeat_close_gate() {}       // " Q8" before a repeat close
  void bracket_close(int /*count*/) {}  // "]", or "]%d" when count is not 0
  void repeat_break() {}            // ":"
  void skip_loop_start() {}         // a guarded loop start that is not written
  void tempo(int /*tempo*/) {}      // "t%d "
  void octave_shift(int /*shift*/) {}  // "/* %s */" with the octave shift label
  // "%s/* %s */ ": the voice text of the entry (or "@0") and the voice's
  // name; `entry` is the voice entry the change selects (an empty one for
  // voice numbers beyond the voice table).
  void voice(int /*n*/, const VoiceEntry& /*entry*/) {}
  void volume(int /*value*/) {}  // "v%d " with the volume table's value
  void lfo(bool /*on*/) {}       // "/* LFO ON */ ", "/* LFO OFF */ "
  void portamento() {}           // "/* Port */ "

  // --- Where the played order departs from the file order (--faithful) ---
  // A volume, tempo or voice command written again, at a bracket or before
  // a note, so that the notes after it play the values the file holds
  // there. The Q value, "&" and ":" that --faithful adds are gate(),
  // tie() and repeat_break(), and a tied-to note it writes as letters
  // gives letter() without fix_natural().
  void volume_again(int /*value*/) {}
  void tempo_again(int /*tempo*/) {}
  void voice_again(int /*n*/, const VoiceEntry& /*entry*/) {}
  // A tie across a bracket that the text cannot hold on every pass: the
  // note it leads into is held on one pass and played on another, and its
  // letters sound other pitches than the held note's.
  void unwritable_tie() {}
};

}  // namespace tonvert
