/*
 * Writes song timelines as text: a summary line per song, then the song's tempo changes, then each
 * part's marks and notes merged in tick order. music_timeline_listing opens the file the way the
 * converter does, builds each song's timeline with song_timeline and hands it to timeline_listing.
 * BarClock turns a tick into bar and beat from one part's time signature marks, while pitch_name
 * and mark_text word the pitch and mark columns.
 */
#include "app/dump/timeline_listing.hpp"

#include "app/dump/listing_run.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/music_file.hpp"
#include "mml/key_signature.hpp"
#include "mml/midi_file.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert {

// Escapes the same way as the music listing: quote and backslash get a backslash, control bytes
// and DEL become \xNN, and bytes from 0x80 are copied.
std::string quoted(std::string_view text) {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

namespace {

std::string mark_text(const TimelineMark& mark) {
  switch (mark.kind) {
    case MarkKind::key: {
      // A nonzero value2 means minor; value is the key.
      const KeyCommand key{mark.value2 != 0, mark.value};
      return "key " + std::string(key_name(key)) + (key.minor ? " minor" : " major");
    }
    case MarkKind::time_signature:
      return "time " + std::to_string(mark.value) + "/" + std::to_string(mark.value2);
    case MarkKind::voice:
      // Voices are shown by listed number, one above the stored value.
      return "voice " + std::to_string(mark.value + 1);
    case MarkKind::out_of_range:
      return "outside the MIDI range: " + std::to_string(mark.value);
    case MarkKind::cut:
      return "cut: the timeline stops here";
    default:
      // Every other mark kind takes the MIDI file's wording.
      return midi_mark_text(mark);
  }
}

}  // namespace

BarClock::BarClock(const std::vector<TimelineMark>* marks) {
  // With no marks, the clock stays at 4/4 from tick 0.
  if (marks == nullptr) return;
  for (const TimelineMark& mark : *marks) {
    if (mark.kind == MarkKind::time_signature) changes_.push_back(mark);
  }
}

std::string BarClock::at(std::uint32_t tick) const {
  std::uint32_t from = 0;
  std::uint32_t bars_before = 0;
  std::uint32_t bar = 192;
  std::uint32_t beat = 48;
  for (const TimelineMark& change : changes_) {
    // The loop stops at the first change past the tick, so changes must come in tick order.
    if (change.tick > tick) break;
    // Each change starts a bar, so a partial bar before it counts as a whole one: 4/4 from tick 0
    // with a change at 288 gives 2 bars before, and tick 288 is 3:1.
    if (change.tick > from) bars_before += (change.tick - from + bar - 1) / bar;
    from = change.tick;
    // The beat is 192 divided by the denominator, and the bar is numerator beats.
    beat = 192 / static_cast<std::uint32_t>(change.value2);
    bar = static_cast<std::uint32_t>(change.value) * beat;
  }
  const std::uint32_t in_bar = (tick - from) % bar;
  std::string text = std::to_string(bars_before + (tick - from) / bar + 1) + ":" +
                     std::to_string(in_bar / beat + 1);
  // Ticks inside a beat follow a '+': with 3/4 from tick 0, tick 300 is bar 3, beat 1, 12 ticks
  // in, so "3:1+12".
  if (in_bar % beat != 0) {
    text += '+';
    text += std::to_string(in_bar % beat);
  }
  return text;
}

std::string pitch_name(int pitch) {
  static constexpr std::array<std::string_view, 12> names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                             "F#", "G",  "G#", "A",  "A#", "B"};
  // The octave rounds down for negative pitches too: 60 is C4, 0 is C-1 and -1 is B-2.
  const int octave = (pitch >= 0 ? pitch / 12 : -((-pitch + 11) / 12)) - 1;
  const int pitch_class = pitch - 12 * (octave + 1);
  return std::string(names[static_cast<std::size_t>(pitch_class)]) + std::to_string(octave);
}

std::string timeline_listing(const Timeline& timeline, int song_number, TitleDecoder* titles) {
  const std::string song = std::to_string(song_number) + " ";
  const std::optional<std::string> text = titles ? titles->decode(timeline.title) : std::nullopt;
  std::string out =
      "# song " + std::to_string(song_number) + " " + quoted(text ? *text : timeline.title) + ": ";
  out += std::to_string(timeline.parts.size()) + (timeline.parts.size() == 1 ? " part, " : " parts, ");
  out += std::to_string(timeline.note_count()) + (timeline.note_count() == 1 ? " note, " : " notes, ");
  out += std::to_string(timeline.end()) + " ticks";
  if (timeline.cut) out += ", cut";
  out += "\n";

  // Tempo changes belong to the song, so they are placed by the first part's time signatures, or
  // by 4/4 when there are no parts.
  const BarClock first_clock(timeline.parts.empty() ? nullptr : &timeline.parts.front().marks);
  for (const TempoChange& change : timeline.tempos) {
    out += song + "- " + first_clock.at(change.tick) + " " + std::to_string(change.tick) +
           " * tempo " + std::to_string(change.tempo) + "\n";
  }
  for (const TimelinePart& part : timeline.parts) {
    const BarClock clock(&part.marks);
    const std::string head = song + std::string(1, part.letter) + " ";
    auto mark = part.marks.begin();
    auto note = part.notes.begin();
    while (mark != part.marks.end() || note != part.notes.end()) {
      // Merges the two tick-ordered lists; at equal ticks the mark comes before the note.
      if (mark != part.marks.end() && (note == part.notes.end() || mark->tick <= note->start)) {
        out += head + clock.at(mark->tick) + " " + std::to_string(mark->tick) + " * " +
               mark_text(*mark) + "\n";
        ++mark;
        continue;
      }
      out += head + clock.at(note->start) + " " + std::to_string(note->start) + " " +
             pitch_name(note->pitch) + " " + std::to_string(note->length) + " " +
             std::to_string(note->sounding) + " " + std::to_string(note->velocity) + " " +
             (note->voice < 0 ? std::string("-") : std::to_string(note->voice + 1));
      if (note->chord) out += " chord";
      out += "\n";
      ++note;
    }
  }
  return out;
}

std::optional<std::string> music_timeline_listing(ByteView music, std::optional<ByteView> voice_bank,
                                                  std::optional<ByteView> voice_table_file,
                                                  std::optional<int> song_number,
                                                  TitleDecoder* titles) {
  const RunOpening opening = open_for_listing(music, voice_bank, voice_table_file);
  if (opening.stop != RunStop::none) return std::nullopt;
  std::string out;
  bool found = false;
  for (const SongEntry& song : opening.songs()) {
    // Listing stops at the first entry that ends the chain; no later entry is listed.
    if (song.ends_chain()) break;
    if (!song_number || *song_number == song.number) {
      out += timeline_listing(song_timeline(song.record, *opening.collection), song.number, titles);
      found = true;
    }
  }
  // A requested number that no listed song has gives nullopt; with no number, a file without songs
  // gives an empty string.
  if (song_number && !found) return std::nullopt;
  return out;
}

}  // namespace tonvert
