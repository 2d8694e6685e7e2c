/*
 * Builds a song's timeline in two phases. The walk's callbacks append compact steps for the
 * current part, and at PartEnd, play runs those steps once, unrolling brackets, into the part's
 * notes, marks, details and pieces. Bracket opens and closes store each other's step index as they
 * arrive, so play jumps without searching. The note, step and piece counts bound the whole song,
 * not one part. A song header resets them and parks the old parts' storage for reuse.
 */
#include "mml/timeline_recorder.hpp"

#include <algorithm>
#include <array>

#include "mml/faithful_song_writer.hpp"
#include "mml/part_walk.hpp"

namespace tonvert {
namespace {

// Semitones above C of the seven letters, by the letter index packed into note steps.
constexpr std::array<int, 7> letter_pitch_classes = {0, 2, 4, 5, 7, 9, 11};

}  // namespace

// A timeline with no parts ends at 0.
std::uint32_t Timeline::end() const {
  std::uint32_t end = 0;
  for (const TimelinePart& part : parts) end = std::max(end, part.end);
  return end;
}

std::size_t Timeline::note_count() const {
  std::size_t count = 0;
  for (const TimelinePart& part : parts) count += part.notes.size();
  return count;
}

// Parts are cleared but not freed, so their vectors keep their capacity for the next song's part
// headers.
void TimelineRecorder::operator()(cmd::SongHeader header) {
  for (TimelinePart& part : timeline_.parts) {
    part.notes.clear();
    part.marks.clear();
    part.details.clear();
    part.pieces.clear();
    spare_parts_.push_back(std::move(part));
  }
  timeline_.parts.clear();
  timeline_.tempos.clear();
  timeline_.cut = false;
  timeline_.title.assign(header.title);
  notes_played_ = 0;
  steps_played_ = 0;
  pieces_kept_ = 0;
}

void TimelineRecorder::operator()(const cmd::PartHeader& header) {
  const PartRecord& part = header.part;
  const PartInfo& info = header.info;
  TimelinePart added;
  if (!spare_parts_.empty()) {
    added = std::move(spare_parts_.back());
    spare_parts_.pop_back();
  }
  added.letter = info.letter;
  added.number = info.number;
  added.type = part.type();
  added.chord_value = part.chord_value();
  added.end = 0;
  timeline_.parts.push_back(std::move(added));
  // Steps and bracket links belong to one part, so a bracket never reaches across parts.
  steps_.clear();
  open_brackets_.clear();
}

void TimelineRecorder::operator()(cmd::BracketOpen) {
  // The open's value stays -1 until its close arrives and writes the close's index there.
  open_brackets_.push_back(static_cast<std::int32_t>(steps_.size()));
  add(Op::bracket_open, -1);
}

void TimelineRecorder::operator()(cmd::BracketClose close) {
  const auto here = static_cast<std::int32_t>(steps_.size());
  std::int32_t open = -1;
  if (!open_brackets_.empty()) {
    open = open_brackets_.back();
    open_brackets_.pop_back();
    // The close also records its open. A close with no open keeps -1, and play skips it.
    steps_[static_cast<std::size_t>(open)].value = here;
  }
  add(Op::bracket_close, open, static_cast<std::uint8_t>(close.count));
}

void TimelineRecorder::operator()(cmd::RepeatBreak) {
  // If the innermost open is never closed, its value stays -1, and play then ignores this break.
  add(Op::repeat_break, open_brackets_.empty() ? -1 : open_brackets_.back());
}

void TimelineRecorder::operator()(cmd::PartEnd) {
  // Unless details or pieces are wanted, the notes_only instantiation drops those checks at
  // compile time.
  if (details_ || keep_pieces_) {
    play<false>(timeline_.parts.back());
  } else {
    play<true>(timeline_.parts.back());
  }
  // The song's tempo changes, by tick, the parts merged in part order.
  std::stable_sort(timeline_.tempos.begin(), timeline_.tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
}


// Plays the part's steps: the octave, Q, velocity, key and voice in force,
// the notes as they start, and the last notes played, which a tie may
// lengthen. `notes_only`: neither details nor pieces are kept, as for a
// MIDI file, and the note step does not ask.
template <bool notes_only>
void TimelineRecorder::play(TimelinePart& part) {
  const bool details = !notes_only && details_;
  const bool keep_pieces = !notes_only && keep_pieces_;
  struct Pass {
    std::int32_t open;
    int pass;
  };
  std::vector<Pass> passes;
  std::vector<TimelineNote>& notes = part.notes;
  int octave_base = 60;  // 12 × (octave + 1), octave 4
  int q = 8;             // the Q in force, as the notes' details give it
  unsigned q8 = 8;       // the same, at most 8, as it cuts the notes
  int velocity = 88;
  int voice = -1;
  // A letter's pitch above its octave by its mark: its pitch class and the
  // alteration of none (the key's), "+", "-", "*".
  std::array<std::array<int, 4>, 7> pitch_offsets{};
  // Column 0 starts as the plain pitch class (C major), and only a key step rewrites it; e.g. e
  // (class 4) gets {4, 5, 3, 4}.
  for (std::size_t letter = 0; letter < pitch_offsets.size(); ++letter) {
    const int c = letter_pitch_classes[letter];
    pitch_offsets[letter] = {c, c + 1, c - 1, c};
  }
  std::uint32_t tick = 0;
  std::size_t group = 0;  // notes.size() - group: the last notes played
  bool tie_open = false;
  // With the pieces kept: per step, the written note or rest it is or
  // comes before (the notes and rests are counted in text order).
  std::vector<std::uint32_t> written;
  // written[k] counts the note and rest steps before step k. For the steps rest, octave, note, it
  // holds 0, 1, 1, so the note is written note or rest #1.
  if (keep_pieces) {
    written.reserve(steps_.size());
    std::uint32_t count = 0;
    for (const Step& step : steps_) {
      written.push_back(count);
      if (step.op == Op::note || step.op == Op::rest) ++count;
    }
  }

  // Widened to 64 bits so the product cannot overflow; e.g. a 48-tick note at Q6 sounds 48 × 6 / 8
  // = 36 ticks.
  const auto gated = [&q8](std::uint32_t length) {
    return static_cast<std::uint32_t>(std::uint64_t{length} * q8 / 8);
  };
  const auto mark = [&part, &tick](MarkKind kind, std::int32_t value = 0, std::int32_t value2 = 0) {
    part.marks.push_back({tick, kind, value, value2});
  };
  const auto cut = [&] {
    mark(MarkKind::cut);
    timeline_.cut = true;
  };
  // A tie, then a rest or the same pitches: the last notes go on, and only
  // this piece is cut.
  const auto lengthen = [&](std::uint32_t length) {
    // Only the last piece is cut: a 48-tick note tied to 24 more at Q4 sounds 48 + 12 = 60 of its
    // 72 ticks, and its detail takes the Q of that last piece.
    for (std::size_t i = notes.size() - group; i < notes.size(); ++i) {
      notes[i].sounding = notes[i].length + gated(length);
      notes[i].length += length;
      if (details) part.details[i].q = static_cast<std::int16_t>(std::min(q, 0x7FFF));
    }
  };

  // The song's counts, in locals while the part plays.
  std::size_t steps_played = steps_played_;
  std::size_t notes_played = notes_played_;
  const Step* const steps = steps_.data();
  const auto step_count = static_cast<std::int32_t>(steps_.size());
  for (std::int32_t at = 0; at < step_count;) {
    // Counts every step run, repeated ones included, so nested loops are bounded across the whole
    // song.
    if (++steps_played > timeline_step_limit) {
      cut();
      break;
    }
    const Step step = steps[at];
    ++at;
    switch (step.op) {
      case Op::octave:
        octave_base = 12 * (step.value + 1);
        break;
      case Op::octave_step:
        octave_base += 12 * step.value;
        break;
      case Op::gate:
        q = step.value;
        q8 = static_cast<unsigned>(std::min(q, 8));
        break;
      case Op::rest:
      case Op::note: {
        const auto length = static_cast<std::uint32_t>(step.value) & 0xFFFF;
        // tick stays at most 2^31 and length below 2^16, so the sum cannot wrap.
        if (tick + length > timeline_tick_limit) {
          cut();
          at = step_count;
          break;
        }
        const std::size_t count = step.small;
        std::array<int, 3> pitches{};
        for (std::size_t i = 0; i < count; ++i) {
          // Letters are packed with the first highest, 5 bits each: with two letters, the first
          // sits at bit 21 and the second at bit 16. Bits 2 to 4 of each are the letter index, and
          // bits 0 to 1 are the mark's column.
          const std::uint32_t letter = static_cast<std::uint32_t>(step.value) >> (16 + 5 * (count - 1 - i));
          pitches[i] = octave_base + pitch_offsets[(letter >> 2) & 7][letter & 3];
        }
        // The tie continues only into the same count of pitches, in the same order.
        bool same = tie_open && group == count;
        for (std::size_t i = 0; same && i < count; ++i) {
          same = notes[notes.size() - group + i].pitch == pitches[i];
        }
        // A tie into a rest or into identical pitches extends the last group. group > 0 leaves a
        // tie after a rest, or at the start, with nothing to extend.
        if (tie_open && group > 0 && (count == 0 || same)) {
          lengthen(length);
        } else if (count == 0) {
          // An untied rest ends the group, so a later tie has no notes to lengthen.
          group = 0;
        } else {
          // Checked before any note of the chord is pushed, so the limit never splits a chord.
          if (notes_played + count > timeline_note_limit) {
            cut();
            at = step_count;
            break;
          }
          for (std::size_t i = 0; i < count; ++i) {
            // The unsigned cast also catches negative pitches. The note is kept either way.
            if (static_cast<unsigned>(pitches[i]) > 127) mark(MarkKind::out_of_range, pitches[i]);
            notes.push_back({tick, length, gated(length), pitches[i], static_cast<std::int16_t>(voice),
                             static_cast<std::uint8_t>(velocity), count > 1});
            if (details) {
              const int pass = passes.empty() ? 1 : passes.back().pass;
              part.details.push_back({static_cast<std::uint16_t>(std::min(pass, 0xFFFF)),
                                      static_cast<std::int16_t>(std::min(q, 0x7FFF))});
            }
          }
          notes_played += count;
          // The chord just played becomes the group a following tie can lengthen.
          group = count;
        }
        // A tie reaches only the next note or rest, so every piece closes it.
        tie_open = false;
        if (keep_pieces && pieces_kept_ < timeline_note_limit) {
          // at already points past this step.
          part.pieces.push_back({tick, length, written[static_cast<std::size_t>(at - 1)]});
          ++pieces_kept_;
        }
        tick += length;
        break;
      }
      case Op::tie:
        // Until a piece of the same pitches comes, the notes sound whole.
        for (std::size_t i = notes.size() - group; i < notes.size(); ++i) {
          notes[i].sounding = notes[i].length;
        }
        tie_open = true;
        break;
      case Op::key: {
        KeySignature key;
        // key is indexed by pitch class, so each letter's column 0 takes that class's alteration
        // in the new key.
        set_up_key_signature(key, step.value, step.small == 0);
        for (std::size_t letter = 0; letter < pitch_offsets.size(); ++letter) {
          const int c = letter_pitch_classes[letter];
          pitch_offsets[letter][0] = c + key[static_cast<std::size_t>(c)];
        }
        mark(MarkKind::key, step.value, step.small);
        break;
      }
      case Op::time_signature:
        mark(MarkKind::time_signature, step.value, step.small);
        break;
      case Op::bracket_open:
        // An open that was never closed has value -1 and pushes no pass, so its body plays once.
        if (step.value >= 0) passes.push_back({at - 1, 1});
        break;
      case Op::bracket_close: {
        // Only the close of the innermost pass acts; e.g. with "]3", passes 1 and 2 jump back to
        // the step after the open, and pass 3 pops and falls through.
        if (step.value < 0 || passes.empty() || passes.back().open != step.value) break;
        const int count = step.small == 0 ? 2 : step.small;
        if (passes.back().pass < count) {
          ++passes.back().pass;
          at = step.value + 1;
        } else {
          passes.pop_back();
        }
        break;
      }
      case Op::repeat_break: {
        // On the last pass, ":" jumps past the close. "[a:b]" plays a b a, since the break is
        // ignored on pass 1.
        if (step.value < 0 || passes.empty() || passes.back().open != step.value) break;
        const std::int32_t close = steps[step.value].value;
        if (close < 0) break;
        const std::uint8_t count = steps[close].small;
        if (passes.back().pass == (count == 0 ? 2 : count)) {
          passes.pop_back();
          at = close + 1;
        }
        break;
      }
      case Op::tempo:
        // All parts share one tempo list, which is sorted at each part end.
        if (step.value > 0) timeline_.tempos.push_back({tick, step.value});
        break;
      case Op::volume:
        velocity = step.value;
        break;
      case Op::voice:
        voice = step.value;
        mark(MarkKind::voice, step.value);
        break;
      case Op::mark:
        mark(static_cast<MarkKind>(step.small), step.value);
        break;
    }
  }
  // Even when the part was cut, it ends where its last played note or rest ends.
  part.end = tick;
  // The counts go back to the members so that the next part of the song continues them.
  steps_played_ = steps_played;
  notes_played_ = notes_played;
}

void record_song(const SongRecord& song, const Collection& collection, TimelineRecorder& recorder,
                 WalkMode mode) {
  // The faithful mode fills the same recorder through its own walk; otherwise a fresh SongState
  // drives the standard walk.
  if (mode == WalkMode::faithful) {
    record_faithful_song(song, collection, recorder);
    return;
  }
  SongState state;
  walk_song(song, collection, state, recorder);
}

Timeline song_timeline(const SongRecord& song, const Collection& collection, WalkMode mode,
                       bool details) {
  // A recorder of its own, so its timeline can be moved out with take.
  TimelineRecorder recorder;
  recorder.record_details(details);
  record_song(song, collection, recorder, mode);
  return recorder.take();
}

}  // namespace tonvert
