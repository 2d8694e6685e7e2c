// What the music file holds, against what the MML plays (the timeline).
//
// The file holds, for every note event, the pitch, gate, volume and voice
// that the walk decides for it in file order. Its note events play in the
// order in which the MML reads its brackets ("[" ... "]n" n times, ":"
// leaving the last pass); a slurred note is held into the next note event
// played when that event's first pitch byte is its own, and a held note
// event sounds nothing of its own but cuts the held note with its gate.
// Tempo events play where they are met, each pass of a body starting at the
// part's tempo at its "[" and the way out of a ":" at the part's tempo at
// its "]".
//
// FileMeaning plays that from the walk's decisions in file order and the
// event bytes (the first pitch byte and articulation of each note event).
// It listens to a --faithful walk, whose own commands carry no file values:
// volume, tempo and voice come again through their own hooks, and the Q it
// adds is read from the articulation and the gate table.
//
// With --faithful the timeline must equal it note for note: start, length,
// sounding length, pitch, velocity, voice (where the file has set one) and
// the tempo map, on the demo, the bench collection and random files; only
// the ties that no text can hold on every pass are let through, and
// counted. Without --faithful, the pitches agree; the gate, volume, voice
// and ties that differ are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/collection_generator.hpp"
#include "formats/music_file.hpp"
#include "formats/song_records.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/key_signature.hpp"
#include "mml/part_state.hpp"
#include "mml/part_walk.hpp"
#include "mml/timeline_recorder.hpp"
#include "tests/support/bracket_music.hpp"
#include "tests/support/random_music.hpp"
#include "tools/msc_builder.hpp"

namespace tonvert {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct MeantPart {
  std::vector<TimelineNote> notes;
  std::vector<std::pair<std::uint32_t, int>> tempos;  // tick, tempo
  int unwritable = 0;          // ties the walk says no text can hold
  bool played_unknown = false;  // a note event played that the text shows as "r"
};

class FileMeaning {
 public:
  void operator()(const cmd::PartHeader& header) {
    events_ = header.info.events;
    steps_.clear();
    open_.clear();
    octave_base_ = 60;
    gate0_ = 8;
    velocity_ = 88;
    voice_ = -1;
    tempo_ = 0;
    key_.fill(0);
    parts.emplace_back();
  }
  void operator()(cmd::EventBegin event) { at_ = event.at; }
  void operator()(cmd::GateTime gate) { gate0_ = gate.q; }
  void operator()(cmd::RepeatCloseGate) { gate0_ = 8; }
  void operator()(cmd::Volume volume) { velocity_ = volume.value; }
  void operator()(const cmd::Voice& voice) { voice_ = voice.n; }
  void operator()(cmd::Key change) {
    KeySignature key;
    set_up_key_signature(key, change.key.name_index, !change.key.minor);
    for (std::size_t l = 0; l < 7; ++l) key_[l] = key[classes[l]];
  }
  void operator()(cmd::DefaultTempo) { tempo(120); }
  void operator()(cmd::Tempo change) { tempo(change.tempo); }
  void operator()(const cmd::Note& note) {
    switch (note.octave_form) {
      case cmd::OctaveForm::same: break;
      case cmd::OctaveForm::down: octave_base_ -= 12; break;
      case cmd::OctaveForm::up: octave_base_ += 12; break;
      case cmd::OctaveForm::absolute: octave_base_ = 12 * (note.octave + 1); break;
    }
    static constexpr std::array<int, 4> marks = {0, 1, -1, 0};
    static constexpr std::array<int, 4> gates = {8, 8, 4, 2};
    Step step;
    for (std::size_t i = 0; i < static_cast<std::size_t>(note.letter_count); ++i) {
      const std::size_t l = note.letters[i].letter;
      const int mark = note.letters[i].accidental;
      step.pitches[step.count++] =
          octave_base_ + static_cast<int>(classes[l]) + (mark == 0 ? key_[l] : marks[static_cast<std::size_t>(mark)]);
    }
    step.kind = Step::note;
    step.first = events_.u8(at_ + 1);
    step.articulation = articulation(note.kind);
    step.known = step.count > 0 || step.first == rest_pitch;
    step.length = static_cast<std::uint32_t>(note.ticks);
    step.q = step.articulation == 0 ? gate0_ : gates[static_cast<std::size_t>(step.articulation)];
    step.velocity = velocity_;
    step.voice = voice_;
    steps_.push_back(step);
  }
  void operator()(cmd::BracketOpen) {
    open_.push_back(steps_.size());
    Step open{Step::open};
    open.tempo = tempo_;
    steps_.push_back(open);
  }
  void operator()(cmd::BracketClose bracket) {
    Step close{Step::close};
    close.count = bracket.count == 0 ? 2 : bracket.count;
    close.tempo = tempo_;
    if (!open_.empty()) {
      close.match = open_.back();
      steps_[open_.back()].match = steps_.size();
      open_.pop_back();
    }
    steps_.push_back(close);
  }
  void operator()(cmd::RepeatBreak) {
    Step leave{Step::leave};
    leave.tempo = tempo_;
    if (!open_.empty()) leave.match = open_.back();
    steps_.push_back(leave);
  }
  void operator()(cmd::UnwritableTie) { ++parts.back().unwritable; }
  void operator()(cmd::PartEnd) {
    tick_ = 0;
    group_ = 0;
    has_prev_ = false;
    budget_ = 0;
    play(0, steps_.size(), false);
  }
  // The rest carry no file values: among them what --faithful writes again
  // (VolumeAgain, TempoAgain, VoiceAgain), and its Q values and ties.
  template <class Command>
  void operator()(const Command&) {}

  std::vector<MeantPart> parts;

 private:
  static constexpr std::array<std::size_t, 7> classes = {0, 2, 4, 5, 7, 9, 11};

  void tempo(int tempo) {
    if (tempo <= 0) return;
    tempo_ = tempo;
    Step step{Step::tempo_change};
    step.tempo = tempo;
    steps_.push_back(step);
  }

  struct Step {
    enum Kind { note, open, close, leave, tempo_change } kind = note;
    std::uint8_t first = 0;
    int articulation = 0;
    std::array<int, 3> pitches{};
    int count = 0;  // of pitches; of a close, its passes
    bool known = false;
    std::uint32_t length = 0;
    int q = 8;
    int velocity = 88;
    int voice = -1;
    int tempo = 0;  // of a tempo event; of a bracket step, the part's tempo there
    std::size_t match = SIZE_MAX;
  };

  void tempo_at_tick(int tempo) { parts.back().tempos.emplace_back(tick_, tempo); }

  // Plays steps [from, to) in played order; false when ":" left the last
  // pass (at step left_at_).
  bool play(std::size_t from, std::size_t to, bool last) {
    for (std::size_t i = from; i < to; ++i) {
      const Step& s = steps_[i];
      if (++budget_ > (1u << 22)) return true;
      if (s.kind == Step::open && s.match != SIZE_MAX) {
        const Step& close = steps_[s.match];
        for (int pass = 1; pass <= close.count; ++pass) {
          const bool whole = play(i + 1, s.match, pass == close.count);
          if (pass < close.count) {
            if (s.tempo != 0 && close.tempo != s.tempo) tempo_at_tick(s.tempo);
          } else if (!whole && close.tempo != 0 && close.tempo != steps_[left_at_].tempo) {
            tempo_at_tick(close.tempo);
          }
        }
        i = s.match;
      } else if (s.kind == Step::leave && last && s.match != SIZE_MAX && steps_[s.match].match == to) {
        left_at_ = i;
        return false;
      } else if (s.kind == Step::tempo_change) {
        tempo_at_tick(s.tempo);
      } else if (s.kind == Step::note) {
        play_note(s);
      }
    }
    return true;
  }

  void play_note(const Step& s) {
    std::vector<TimelineNote>& notes = parts.back().notes;
    const std::uint32_t gated = s.length * static_cast<std::uint32_t>(std::min(s.q, 8)) / 8;
    const bool held = has_prev_ && prev_articulation_ == 1 && prev_first_ == s.first;
    if (held) {
      for (std::size_t k = notes.size() - group_; k < notes.size(); ++k) {
        notes[k].length = tick_ + s.length - notes[k].start;
        notes[k].sounding = tick_ - notes[k].start + gated;
      }
    } else if (!s.known) {
      parts.back().played_unknown = true;
      group_ = 0;
    } else {
      for (int k = 0; k < s.count; ++k) {
        notes.push_back({tick_, s.length, gated, s.pitches[static_cast<std::size_t>(k)],
                         static_cast<std::int16_t>(s.voice), static_cast<std::uint8_t>(s.velocity),
                         s.count > 1});
      }
      group_ = static_cast<std::size_t>(s.count);
    }
    has_prev_ = true;
    prev_first_ = s.first;
    prev_articulation_ = s.articulation;
    tick_ += s.length;
  }

  ByteView events_{};
  std::size_t at_ = 0;
  std::vector<Step> steps_;
  std::vector<std::size_t> open_;
  int octave_base_ = 60;
  int gate0_ = 8;
  int velocity_ = 88;
  int voice_ = -1;
  int tempo_ = 0;
  std::array<int, 7> key_{};
  std::uint32_t tick_ = 0;
  std::size_t group_ = 0;
  bool has_prev_ = false;
  std::uint8_t prev_first_ = 0;
  int prev_articulation_ = 0;
  std::size_t left_at_ = 0;
  std::size_t budget_ = 0;
};

// A song's tempo changes as the tempo they give from each tick on: the
// parts merged in part order, the last change at a tick kept, and changes
// to the tempo in force dropped (120 before any).
std::vector<std::pair<std::uint32_t, int>> tempo_map(std::vector<std::pair<std::uint32_t, int>> changes) {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::uint32_t, int>> map;
  int in_force = 120;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (i + 1 < changes.size() && changes[i + 1].first == changes[i].first) continue;
    if (changes[i].second == in_force) continue;
    in_force = changes[i].second;
    map.push_back(changes[i]);
  }
  return map;
}

struct Tally {
  int songs = 0;
  int notes = 0;
  int unwritable_parts = 0;  // left out of the comparison
  int unwritable_ties = 0;
  int unknown_parts = 0;     // a note the text does not show is played
  int tempo_songs = 0;       // tempo maps that differ
  int onset_parts = 0;       // notes that start elsewhere: ties
  int gate = 0;
  int octave = 0;
  int semitones = 0;
  int velocity = 0;
  int voice = 0;
  std::string first_difference;

  void add(const Tally& t) {
    songs += t.songs;
    notes += t.notes;
    unwritable_parts += t.unwritable_parts;
    unwritable_ties += t.unwritable_ties;
    unknown_parts += t.unknown_parts;
    tempo_songs += t.tempo_songs;
    onset_parts += t.onset_parts;
    gate += t.gate;
    octave += t.octave;
    semitones += t.semitones;
    velocity += t.velocity;
    voice += t.voice;
    if (first_difference.empty()) first_difference = t.first_difference;
  }
  int differences() const {
    return unknown_parts + tempo_songs + onset_parts + gate + octave + semitones + velocity + voice;
  }
  std::string text() const {
    return std::to_string(songs) + " songs, " + std::to_string(notes) + " notes compared; differ: " +
           std::to_string(gate) + " sounding lengths, " + std::to_string(octave) + " octaves, " +
           std::to_string(semitones) + " other pitches, " + std::to_string(velocity) + " velocities, " +
           std::to_string(voice) + " voices, " + std::to_string(onset_parts) + " parts in their onsets (ties), " +
           std::to_string(tempo_songs) + " songs in their tempo maps; " + std::to_string(unwritable_ties) +
           " ties no text can hold, in " + std::to_string(unwritable_parts) + " parts left out";
  }
};

std::string describe(const TimelineNote& n) {
  return std::to_string(n.start) + "+" + std::to_string(n.length) + "/" + std::to_string(n.sounding) + " pitch " +
         std::to_string(n.pitch) + " v" + std::to_string(n.velocity) + " voice " + std::to_string(n.voice);
}

Tally compare_song(const Timeline& played, const FileMeaning& meaning, int song_number) {
  Tally t;
  t.songs = 1;
  std::vector<std::pair<std::uint32_t, int>> meant_tempos;
  bool tempos_comparable = !played.cut;
  for (std::size_t p = 0; p < played.parts.size(); ++p) {
    const MeantPart& meant = meaning.parts[p];
    const auto& heard = played.parts[p].notes;
    meant_tempos.insert(meant_tempos.end(), meant.tempos.begin(), meant.tempos.end());
    const std::string where = "song " + std::to_string(song_number) + " part " + std::to_string(p + 1);
    if (meant.unwritable > 0) {
      ++t.unwritable_parts;
      t.unwritable_ties += meant.unwritable;
      tempos_comparable = false;
      continue;
    }
    if (meant.played_unknown) {
      ++t.unknown_parts;
      if (t.first_difference.empty()) t.first_difference = where + ": a note written \"r\" is played";
      continue;
    }
    // A cut timeline (hostile loops) holds the first notes played; its
    // last one may be cut short.
    const std::size_t compared = played.cut ? std::min(heard.size(), meant.notes.size()) : heard.size();
    const auto same_onset = [&](std::size_t i) {
      return heard[i].start == meant.notes[i].start &&
             (heard[i].length == meant.notes[i].length || (played.cut && i + 1 == compared));
    };
    std::size_t i = 0;
    while (i < compared && i < meant.notes.size() && same_onset(i)) ++i;
    if (i < compared || (!played.cut && heard.size() != meant.notes.size())) {
      ++t.onset_parts;
      if (t.first_difference.empty()) {
        t.first_difference = where + " note " + std::to_string(i) + ": starts elsewhere;";
        if (i < heard.size()) t.first_difference += " played " + describe(heard[i]);
        if (i < meant.notes.size()) t.first_difference += " held " + describe(meant.notes[i]);
      }
      continue;
    }
    for (i = 0; i < compared; ++i) {
      const TimelineNote& h = heard[i];
      TimelineNote m = meant.notes[i];
      if (played.cut && i + 1 == compared) m.sounding = h.sounding;
      ++t.notes;
      const int apart = h.pitch - m.pitch;
      const bool differs[] = {h.sounding != m.sounding, apart != 0 && apart % 12 == 0, apart % 12 != 0,
                              h.velocity != m.velocity, m.voice >= 0 && h.voice != m.voice};
      t.gate += differs[0];
      t.octave += differs[1];
      t.semitones += differs[2];
      t.velocity += differs[3];
      t.voice += differs[4];
      if (t.first_difference.empty() && std::count(std::begin(differs), std::end(differs), true) > 0) {
        t.first_difference = where + " note " + std::to_string(i) + ": played " + describe(h) + ", held " + describe(m);
      }
    }
  }
  if (tempos_comparable) {
    std::vector<std::pair<std::uint32_t, int>> heard_tempos;
    for (const TempoChange& change : played.tempos) heard_tempos.emplace_back(change.tick, change.tempo);
    if (tempo_map(heard_tempos) != tempo_map(meant_tempos)) {
      ++t.tempo_songs;
      if (t.first_difference.empty()) t.first_difference = "song " + std::to_string(song_number) + ": tempo map";
    }
  }
  return t;
}

struct Comparison {
  Tally faithful;  // the --faithful text against the file
  Tally standard;  // the standard text against the file
};

Comparison compare(const Bytes& music, const std::string& vct, const Bytes& bank) {
  auto collection = std::make_unique<Collection>();
  collection->voice_bank = VoiceBank(ByteView(bank));
  read_voice_table_file(vct, collection->voices);
  Comparison c;
  for (const SongEntry& entry : SongRecords(ByteView(music))) {
    if (entry.ends_chain()) break;
    const SongRecord& song = entry.record;
    const int number = entry.number;
    FileMeaning meaning;
    SongState state;
    walk_song<WalkMode::faithful>(song, *collection, state, meaning);
    c.faithful.add(compare_song(song_timeline(song, *collection, WalkMode::faithful), meaning, number));
    c.standard.add(compare_song(song_timeline(song, *collection), meaning, number));
  }
  return c;
}

Comparison compare_random_files(int files, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto generated = bench::make_collection(1);
  Comparison total;
  for (int file = 0; file < files; ++file) {
    const Comparison c = compare(test_support::random_music_file(random, 10, file), generated.voice_table,
                                 generated.voice_bank);
    total.faithful.add(c.faithful);
    total.standard.add(c.standard);
  }
  return total;
}

Comparison compare_bracket_files(int files, std::uint32_t seed) {
  std::mt19937 random(seed);
  Comparison total;
  for (int file = 0; file < files; ++file) {
    const Comparison c =
        compare(test_support::bracket_music_file(random, 10), "1,@1,V-1\n2,@2\n3,@3,V+2\n", build::VoiceBankBuilder().bytes());
    total.faithful.add(c.faithful);
    total.standard.add(c.standard);
  }
  return total;
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void report(const std::string& what, const Comparison& c) {
  std::cout << what << ", --faithful: " << c.faithful.text() << "\n"
            << what << ", standard: " << c.standard.text() << "\n";
  if (!c.standard.first_difference.empty()) {
    std::cout << what << ", standard, first difference: " << c.standard.first_difference << "\n";
  }
}

// Each class of difference of the standard text, in the smallest file that
// has it; --faithful plays each as the file holds it.
TEST(TimelineMeaning, EachDepartureOfTheStandardText) {
  using namespace build;
  struct Case {
    const char* name;
    std::function<void(PartBuilder&)> events;
    std::function<int(const Tally&)> count;
  } const cases[] = {
      // A gate time changes the Q of articulation 0 only, and a note of
      // another articulation after it writes no Q of its own: "Q4c Q6 c".
      {"gate time before a staccato note",
       [](PartBuilder& p) {
         p.tempo(120).note("c4", L4, Dot::plain, art::staccato).gate(5).note("c4", L4, Dot::plain, art::staccato);
       },
       [](const Tally& t) { return t.gate; }},
      // The second pass starts with the Q the first one ended with.
      {"the Q of the body's end",
       [](PartBuilder& p) {
         p.tempo(120).bar(Mark::repeat_open).note("c4", L4).note("c4", L4, Dot::plain, art::staccato);
         p.loop_end(0x01);
       },
       [](const Tally& t) { return t.gate; }},
      // The way out of ":" keeps the volume written before it.
      {"the volume before the break",
       [](PartBuilder& p) {
         p.tempo(120).loop_start(0).note("c4", L4).bar(Mark::repeat_break).volume(7).note("c4", L4);
         p.loop_end(0x01).note("c4", L4);
       },
       [](const Tally& t) { return t.velocity; }},
      // A tempo inside the body carries over into the next pass.
      {"a tempo in the body",
       [](PartBuilder& p) {
         p.tempo(120).loop_start(0).note("c4", L4).tempo(90).note("c4", L4).loop_end(0x01);
       },
       [](const Tally& t) { return t.tempo_songs; }},
      // A voice inside the body carries over into the next pass.
      {"a voice in the body",
       [](PartBuilder& p) {
         p.tempo(120).voice(1).loop_start(0).note("c4", L4).voice(2).note("c4", L4).loop_end(0x01);
       },
       [](const Tally& t) { return t.voice; }},
      // A tie into a bracket: the tied-to note is written "r", and on the
      // second pass nothing ties into it.
      {"a tie into a body",
       [](PartBuilder& p) {
         p.tempo(120).note("d4", L4, Dot::plain, art::slur).bar(Mark::repeat_open).note("d4", L4);
         p.note("e4", L4).bar(Mark::repeat_close);
       },
       [](const Tally& t) { return t.onset_parts; }},
      // The body's last note is slurred into its first one: held on the
      // second pass.
      {"a tie from the body's end to its start",
       [](PartBuilder& p) {
         p.tempo(120).loop_start(0).note("d4", L4).note("d4", L4, Dot::plain, art::slur).loop_end(0x01);
         p.note("e4", L4);
       },
       [](const Tally& t) { return t.onset_parts; }},
      // A tie across ":" on the last pass, into a rest behind "]".
      {"a tie across a break",
       [](PartBuilder& p) {
         p.tempo(120).loop_start(0).note("d4", L4, Dot::plain, art::slur).bar(Mark::repeat_break);
         p.note("d4", L4).loop_end(0x01).rest(L4);
       },
       [](const Tally& t) { return t.onset_parts + t.gate; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MusicFileBuilder file;
    c.events(file.song("T").part());
    const Comparison comparison = compare(file.bytes(), "1,@1\n2,@2\n", VoiceBankBuilder().bytes());
    EXPECT_GT(c.count(comparison.standard), 0) << comparison.standard.text();
    EXPECT_EQ(comparison.faithful.differences(), 0) << comparison.faithful.first_difference;
    EXPECT_EQ(comparison.faithful.unwritable_parts, 0);
  }
}

// A tied-to note that is the first of a body, held on the first pass and
// played on the second, whose letters sound another pitch than the held
// note: no text can hold both, and the walk says so.
TEST(TimelineMeaning, TieNoTextCanHoldIsCounted) {
  using namespace build;
  // The slurred f sounds f sharp, after the f+ of its bar; the tied-to f
  // in the next bar, as its letters, sounds f.
  MusicFileBuilder file;
  auto& part = file.song("T").part();
  part.tempo(120).note("f+4", L2).note("f4", L2, Dot::plain, art::slur).bar(Mark::repeat_open);
  part.note("f4", L4).note("g4", L4).bar(Mark::repeat_close);
  const Comparison c = compare(file.bytes(), "", VoiceBankBuilder().bytes());
  EXPECT_EQ(c.faithful.unwritable_ties, 1);
  EXPECT_EQ(c.faithful.unwritable_parts, 1);
}

// What every collection shows: with --faithful the timeline is what the
// file holds, note for note; the standard text's pitches agree with it
// (0 songs: the count is not checked).
void expect_faithful_and_standard_pitches(const Comparison& c, int songs) {
  if (songs != 0) {
    EXPECT_EQ(c.faithful.songs, songs);
  }
  EXPECT_EQ(c.faithful.differences(), 0) << c.faithful.first_difference;
  EXPECT_EQ(c.standard.octave + c.standard.semitones, 0) << c.standard.first_difference;
}

TEST(TimelineMeaning, Demo) {
  const std::filesystem::path examples = std::filesystem::path(TONVERT_SOURCE_DIR) / "examples";
  const Comparison c = compare(read_file(examples / "demo.msc"), "1,@1,O-1,V-2\n2,@2,O+1,V+1\n3,@3,O-2\n",
                               read_file(examples / "demo.vce"));
  report("demo", c);
  expect_faithful_and_standard_pitches(c, 4);
  EXPECT_EQ(c.faithful.unwritable_parts, 0);
}

// The bench generator's musical songs: the standard text's pitches agree,
// its gates do not; --faithful agrees in everything.
TEST(TimelineMeaning, BenchCollection) {
  const auto collection = bench::make_collection(300);
  const Comparison c = compare(collection.music, collection.voice_table, collection.voice_bank);
  report("bench collection", c);
  RecordProperty("standard", c.standard.text());
  expect_faithful_and_standard_pitches(c, 300);
  EXPECT_EQ(c.faithful.unwritable_parts, 0);
  EXPECT_GT(c.standard.gate, 0);
  EXPECT_EQ(c.standard.differences(), c.standard.gate);
}

// 3,000 songs of the bench collection: run with
// --gtest_also_run_disabled_tests (about a minute).
TEST(TimelineMeaning, DISABLED_BenchCollectionOf3000Songs) {
  const auto collection = bench::make_collection(3000);
  const Comparison c = compare(collection.music, collection.voice_table, collection.voice_bank);
  report("bench collection of 3000 songs", c);
  expect_faithful_and_standard_pitches(c, 3000);
  EXPECT_EQ(c.faithful.unwritable_parts, 0);
}

// Random files: every bracket and tie the bytes make. The standard text's
// pitches agree wherever its notes start as the file's do.
TEST(TimelineMeaning, RandomFiles) {
  const Comparison c = compare_random_files(30, 20261213);
  report("random files", c);
  expect_faithful_and_standard_pitches(c, 300);
}

// Files of brackets, breaks and ties.
TEST(TimelineMeaning, BracketsAndTies) {
  const Comparison c = compare_bracket_files(30, 20261215);
  report("bracket files", c);
  expect_faithful_and_standard_pitches(c, 300);
}

// More files of brackets and ties: run with --gtest_also_run_disabled_tests.
TEST(TimelineMeaning, DISABLED_ManyBracketFiles) {
  const Comparison c = compare_bracket_files(3000, 20261218);
  report("3000 bracket files", c);
  expect_faithful_and_standard_pitches(c, 0);
}

// More random files: run with --gtest_also_run_disabled_tests.
TEST(TimelineMeaning, DISABLED_ManyRandomFiles) {
  const Comparison c = compare_random_files(1000, 20261214);
  report("1000 random files", c);
  expect_faithful_and_standard_pitches(c, 0);
}

}  // namespace
}  // namespace tonvert
