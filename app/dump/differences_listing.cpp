/*
 * Compares two timelines of a song, one as the plain MML plays it and one as the music file holds
 * it, and lists each tick where they differ. For each pair of parts, differences_listing walks
 * both note lists together by start tick, grouping notes that start together into an onset. Onsets
 * at the same tick go through what_differs; an onset found on one side only is reported as a tie.
 * music_differences_listing opens the music file as the converter does, builds both timelines with
 * details for each song before a chain end, and adds up the places.
 */
#include "app/dump/differences_listing.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/dump/listing_run.hpp"
#include "app/dump/timeline_listing.hpp"
#include "formats/music_file.hpp"
#include "mml/part_state.hpp"
#include "mml/timeline_recorder.hpp"

namespace tonvert {
namespace {

// The notes of one part that start at one tick: a note, or a chord.
struct Onset {
  // Index of the onset's first note in the part's note list; to is one past its last.
  std::size_t from;
  std::size_t to;
};

// Takes the run of adjacent notes sharing the start of notes[from]: with notes starting at 0, 0,
// 0, 48, from 0 gives {0, 3}.
Onset onset_at(const std::vector<TimelineNote>& notes, std::size_t from) {
  std::size_t to = from + 1;
  while (to < notes.size() && notes[to].start == notes[from].start) ++to;
  return {from, to};
}

// Joins the pitch names with '+', as in "C4+E4+G4" for a three-note chord.
std::string names(const std::vector<TimelineNote>& notes, Onset onset) {
  std::string text;
  for (std::size_t i = onset.from; i < onset.to; ++i) {
    if (i > onset.from) text += '+';
    text += pitch_name(notes[i].pitch);
  }
  return text;
}

// What differs between two onsets at one tick; empty when nothing does.
std::string what_differs(const TimelinePart& played, Onset p, const TimelinePart& held, Onset h) {
  std::vector<std::string> whats;
  const std::string held_names = names(held.notes, h);
  // Onsets of different sizes report the pitch at once; equal sizes are compared note by note in
  // list order.
  if (p.to - p.from != h.to - h.from) {
    whats.push_back("pitch " + names(played.notes, p) + " instead of " + held_names);
  } else {
    bool pitch = false;
    for (std::size_t i = 0; i < p.to - p.from; ++i) pitch |= played.notes[p.from + i].pitch != held.notes[h.from + i].pitch;
    if (pitch) whats.push_back("pitch " + names(played.notes, p) + " instead of " + held_names);
  }
  // Length, gate, volume and voice are compared on the first note of each onset only.
  const TimelineNote& a = played.notes[p.from];
  const TimelineNote& b = held.notes[h.from];
  // A length difference is reported as a tie and hides any gate difference; the Q is reported only
  // when the lengths match and the sounding lengths do not.
  if (a.length != b.length) {
    whats.push_back("tie: " + held_names + " lasts " + std::to_string(a.length) + " ticks instead of " +
                    std::to_string(b.length));
  } else if (a.sounding != b.sounding) {
    whats.push_back("gate Q" + std::to_string(played.details[p.from].q) + " instead of Q" +
                    std::to_string(held.details[h.from].q));
  }
  if (a.velocity != b.velocity) {
    whats.push_back("volume v" + std::to_string(a.velocity) + " instead of v" + std::to_string(b.velocity));
  }
  // Before a part's first voice change its notes have no voice of their own.
  if (b.voice >= 0 && a.voice != b.voice) {
    // Voices are shown one-based, as the voice table file numbers them; a played note with no
    // voice yet shows "-".
    whats.push_back("voice " + (a.voice < 0 ? std::string("-") : std::to_string(a.voice + 1)) + " instead of " +
                    std::to_string(b.voice + 1));
  }
  std::string text;
  // Joined with ", " into one line, so one place can name several differences.
  for (const std::string& what : whats) text += (text.empty() ? "" : ", ") + what;
  return text;
}

}  // namespace

int differences_listing(const Timeline& played, const Timeline& held, int song_number, std::string& out,
                        TitleDecoder* titles) {
  const std::optional<std::string> text = titles ? titles->decode(held.title) : std::nullopt;
  // Without a decoder, or when the title does not decode, the title's bytes are quoted as they
  // are.
  const std::string head = "# song " + std::to_string(song_number) + " " + quoted(text ? *text : held.title);
  // A cut timeline is not compared at all, and the song counts zero places.
  if (played.cut || held.cut) {
    out += head + ": its loops play more notes than a timeline holds; not compared\n";
    return 0;
  }
  int places = 0;
  const std::string song = std::to_string(song_number) + " ";
  // Parts are paired by index; those beyond the shorter list are not compared.
  for (std::size_t index = 0; index < held.parts.size() && index < played.parts.size(); ++index) {
    const TimelinePart& p = played.parts[index];
    const TimelinePart& h = held.parts[index];
    // Bars and beats come from the held timeline's marks, so lines from either side use the file's
    // bars.
    const BarClock clock(&h.marks);
    const auto line = [&](std::uint32_t tick, int pass, const std::string& what) {
      out += song + std::string(1, h.letter) + " " + clock.at(tick) + " pass " + std::to_string(pass) + ": " +
             what + "\n";
      ++places;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    // A merge by start tick: with played onsets at 0 and 96 and held ones at 0, 48 and 96, the
    // held onset at 48 is reported as not played and the others are compared.
    while (i < p.notes.size() || j < h.notes.size()) {
      const bool has_p = i < p.notes.size();
      const bool has_h = j < h.notes.size();
      if (has_p && has_h && p.notes[i].start == h.notes[j].start) {
        const Onset a = onset_at(p.notes, i);
        const Onset b = onset_at(h.notes, j);
        const std::string what = what_differs(p, a, h, b);
        // The pass number comes from the held side's details.
        if (!what.empty()) line(h.notes[j].start, h.details[j].pass, what);
        i = a.to;
        j = b.to;
      } else if (has_h && (!has_p || h.notes[j].start < p.notes[i].start)) {
        const Onset b = onset_at(h.notes, j);
        line(h.notes[j].start, h.details[j].pass, "tie: " + names(h.notes, b) + " is not played");
        j = b.to;
      } else {
        const Onset a = onset_at(p.notes, i);
        // The played side has the earlier onset, or the held side has run out.
        line(p.notes[i].start, p.details[i].pass, "tie: " + names(p.notes, a) + " is played, where the note before is held");
        i = a.to;
      }
    }
  }
  // "place" only for exactly one.
  out += head + ": " + std::to_string(places) + (places == 1 ? " place\n" : " places\n");
  return places;
}

std::optional<std::string> music_differences_listing(ByteView music, std::optional<ByteView> voice_bank,
                                                      std::optional<ByteView> voice_table_file,
                                                      std::optional<int> song_number, TitleDecoder* titles) {
  const RunOpening opening = open_for_listing(music, voice_bank, voice_table_file);
  if (opening.stop != RunStop::none) return std::nullopt;
  const Collection& collection = *opening.collection;
  std::string out;
  int songs = 0;
  int songs_with = 0;
  long places = 0;
  for (const SongEntry& song : opening.songs()) {
    // A chain end stops the listing; no song after it is compared.
    if (song.ends_chain()) break;
    if (song_number && *song_number != song.number) continue;
    const int found = differences_listing(song_timeline(song.record, collection, WalkMode::standard, true),
                                          song_timeline(song.record, collection, WalkMode::faithful, true),
                                          song.number, out, titles);
    ++songs;
    songs_with += found > 0;
    places += found;
  }
  // A requested number that matched no song gives none, so the caller can say there is no such
  // song.
  if (song_number && songs == 0) return std::nullopt;
  // songs_with counts the songs with at least one place, songs every song compared.
  out += "# total: " + std::to_string(places) + (places == 1 ? " place in " : " places in ") +
         std::to_string(songs_with) + " of " + std::to_string(songs) + (songs == 1 ? " song\n" : " songs\n");
  return out;
}

}  // namespace tonvert
