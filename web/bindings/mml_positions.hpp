// Where a song's notes, rests and bars stand in its MML file, for the page,
// which highlights the note and the bar being played and goes from the roll
// to the text and back. A consumer of the walk beside the MML text (it reads
// how many bytes the text holds as each command passes), so the positions
// are those of the file the walk writes, voice table offsets and all.
//
// Per part, in part order:
//   written  each note and rest in text order: where its text starts (after
//            the line start, bar separator or "k-20" before it) and ends
//            (its length and tie), and the bar it is in;
//   bars     the stretches of text between bar separators and line starts,
//            in text order: where each starts and ends.
// And per warning of the walk, in order: its part number (as the warning
// has it), where in the text it was raised, and the written note or rest of
// its part that it comes before (-1 for a part it does not reach).
// With the timeline's pieces (TimelinePart::pieces), which say which
// written note or rest plays at each tick, a tick leads to its text and a
// text to its ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/text_out.hpp"
#include "mml/commands.hpp"
#include "mml/warning.hpp"

namespace tonvert::web {

struct TextSpan {
  std::uint32_t start;  // byte offsets in the MML file
  std::uint32_t end;
};

struct WrittenPiece {
  TextSpan text;
  std::uint32_t bar;  // index into the part's bars
};

struct PartPositions {
  std::vector<WrittenPiece> written;
  std::vector<TextSpan> bars;
};

struct WarningPosition {
  int part;                // the warning's part number; 0 for the song
  std::uint32_t at;        // byte offset in the MML file
  std::int32_t written;    // the written note or rest it comes before, or -1
};

struct SongPositions {
  std::vector<PartPositions> parts;
  std::vector<WarningPosition> warnings;
};

class MmlPositions {
 public:
  // text: the MML text the walk writes, which gets each command before
  // this consumer does.
  MmlPositions(const TextOut& text, SongPositions& out) : text_(text), out_(out) {}

  void operator()(const cmd::PartHeader&) {
    out_.parts.emplace_back();
    bar_open_ = false;
  }
  void operator()(const cmd::EventBegin&) {
    event_start_ = here();
    if (!bar_open_) open_bar();
  }
  // A line start or a bar separator ends the bar that has text and starts
  // the next one after it.
  void operator()(cmd::LineStart) { next_bar(); }
  void operator()(cmd::BarSeparator) { next_bar(); }
  void operator()(cmd::NoteShiftOff) { event_start_ = here(); }
  void operator()(const cmd::Note&) {
    PartPositions& part = out_.parts.back();
    part.written.push_back({{event_start_, here()}, static_cast<std::uint32_t>(part.bars.size() - 1)});
  }
  void operator()(cmd::EventEnd) {
    TextSpan& bar = out_.parts.back().bars.back();
    if (here() > bar.start) bar.end = here();
  }
  void operator()(cmd::PartEnd) {
    PartPositions& part = out_.parts.back();
    // A bar opened by an event that wrote nothing (the end event) is none.
    if (!part.bars.empty() && part.bars.back().end == part.bars.back().start &&
        (part.written.empty() || part.written.back().bar + 1 < part.bars.size())) {
      part.bars.pop_back();
    }
    bar_open_ = false;
  }
  void operator()(const Warning& warning) {
    const bool in_part = !out_.parts.empty() && warning.part == static_cast<int>(out_.parts.size()) && bar_open_;
    out_.warnings.push_back(
        {warning.part, here(), in_part ? static_cast<std::int32_t>(out_.parts.back().written.size()) : -1});
  }

  template <class Command>
  void operator()(const Command&) {}

 private:
  std::uint32_t here() const { return static_cast<std::uint32_t>(text_.size()); }

  void open_bar() {
    out_.parts.back().bars.push_back({here(), here()});
    bar_open_ = true;
  }
  void next_bar() {
    TextSpan& bar = out_.parts.back().bars.back();
    if (bar.end > bar.start) {
      open_bar();
    } else {
      bar = {here(), here()};
    }
    event_start_ = here();
  }

  const TextOut& text_;
  SongPositions& out_;
  std::uint32_t event_start_ = 0;
  bool bar_open_ = false;
};

}  // namespace tonvert::web
