// Where what the MML plays (the timeline) and what the music file means part
// ways. The file means, for every note, the octave, accidental, gate and
// volume that the walk decides for it in file order; the MML writes an
// Q or volume only when it changes in file order, so a repeat that plays its
// body again, or leaves it at ":", plays with what was written last. The
// octave and the key command are written again where a bracket needs them;
// the gate is not. These tests hold which classes of difference there are,
// and count them on the bench collection.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <functional>
#include <map>
#include <memory>

#include "bench/collection_generator.hpp"
#include "formats/music_file.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/key_signature.hpp"
#include "mml/part_state.hpp"
#include "mml/part_walk.hpp"
#include "mml/timeline_recorder.hpp"
#include "tests/support/random_music.hpp"
#include "tools/msc_builder.hpp"

namespace tonvert {
namespace {

struct MeantNote {
  std::uint32_t start;
  std::uint32_t sounding;
  int pitch;
  int velocity;
};

// Plays a part as its file means it: each note event with the values the
// walk decided for it in file order, its ties to the note event after it,
// the brackets unrolled as the MML writes them.
class Meaning : public Commands {
 public:
  void part_header(const PartRecord&, const PartInfo&) {
    steps_.clear();
    open_.clear();
    octave_base_ = 60;
    gate0_ = 8;
    velocity_ = 88;
    key_.fill(0);
    tick_ = 0;
    group_ = 0;
    parts_.emplace_back();
  }
  void octave(int octave) { octave_base_ = 12 * (octave + 1); }
  void octave_down() { octave_base_ -= 12; }
  void octave_up() { octave_base_ += 12; }
  void gate_time(int q) { gate0_ = q; }
  void repeat_close_gate() { gate0_ = 8; }
  void volume(int value) { velocity_ = value; }
  void key(KeyCommand command) {
    KeySignature key;
    set_up_key_signature(key, command.name_index, !command.minor);
    static constexpr std::array<int, 7> classes = {0, 2, 4, 5, 7, 9, 11};
    for (std::size_t l = 0; l < 7; ++l) key_[l] = key[static_cast<std::size_t>(classes[l])];
  }
  void rest(bool continuation) { step_.continuation = continuation; }
  void letter(std::uint8_t pitch, std::uint8_t marked) {
    static constexpr std::array<int, 7> classes = {0, 2, 4, 5, 7, 9, 11};
    static constexpr std::array<int, 4> marks = {0, 1, -1, 0};
    const std::size_t l = letter_index(pitch);
    const int mark = accidental(marked);
    step_.pitches[step_.count++] = octave_base_ + classes[l] + (mark == 0 ? key_[l] : marks[static_cast<std::size_t>(mark)]);
  }
  void length(std::uint8_t kind, int, int ticks) {
    static constexpr std::array<int, 4> gates = {8, 8, 4, 2};
    const int art = articulation(kind);
    step_.kind = Step::note;
    step_.length = static_cast<std::uint32_t>(ticks);
    step_.q = art == 0 ? gate0_ : gates[static_cast<std::size_t>(art)];
    step_.velocity = velocity_;
    steps_.push_back(step_);
    step_ = {};
  }
  void tie() { steps_.back().tied = true; }
  void bracket_open() {
    open_.push_back(steps_.size());
    steps_.push_back({Step::open});
  }
  void bracket_close(int count) {
    Step close{Step::close};
    close.count = count == 0 ? 2 : count;
    if (!open_.empty()) {
      close.match = open_.back();
      steps_[open_.back()].match = steps_.size();
      open_.pop_back();
    }
    steps_.push_back(close);
  }
  void repeat_break() {
    Step leave{Step::leave};
    if (!open_.empty()) leave.match = open_.back();
    steps_.push_back(leave);
  }
  void part_end() { play(0, steps_.size(), false); }

  std::vector<std::vector<MeantNote>> parts_;

 private:
  struct Step {
    enum Kind { note, open, close, leave } kind = note;
    std::array<int, 3> pitches{};
    int count = 0;
    std::uint32_t length = 0;
    int q = 8;
    int velocity = 88;
    bool tied = false;
    bool continuation = false;
    std::size_t match = SIZE_MAX;
  };

  // Unrolls as the MML text does; false when ":" left the last pass.
  bool play(std::size_t from, std::size_t to, bool last) {
    for (std::size_t i = from; i < to; ++i) {
      const Step& s = steps_[i];
      if (++budget_ > (1u << 22)) return false;
      if (s.kind == Step::open && s.match != SIZE_MAX) {
        for (int pass = 1; pass <= steps_[s.match].count; ++pass) play(i + 1, s.match, pass == steps_[s.match].count);
        i = s.match;
      } else if (s.kind == Step::leave && last && s.match != SIZE_MAX && steps_[s.match].match == to) {
        return false;
      } else if (s.kind == Step::note) {
        std::vector<MeantNote>& notes = parts_.back();
        const std::uint32_t gated = s.length * static_cast<std::uint32_t>(std::min(s.q, 8)) / 8;
        if (s.continuation || s.count == 0) {
          // A tie continuation lengthens the note the file ties it to.
          if (s.continuation && group_ > 0) {
            for (std::size_t k = notes.size() - group_; k < notes.size(); ++k) {
              notes[k].sounding = (tick_ - notes[k].start) + (s.tied ? s.length : gated);
            }
          } else {
            group_ = 0;
          }
        } else {
          for (int k = 0; k < s.count; ++k) {
            notes.push_back({tick_, s.tied ? s.length : gated, s.pitches[static_cast<std::size_t>(k)], s.velocity});
          }
          group_ = static_cast<std::size_t>(s.count);
        }
        tick_ += s.length;
      }
    }
    return true;
  }

  std::vector<Step> steps_;
  std::vector<std::size_t> open_;
  Step step_{};
  int octave_base_ = 60;
  int gate0_ = 8;
  int velocity_ = 88;
  std::array<int, 7> key_{};
  std::uint32_t tick_ = 0;
  std::size_t group_ = 0;
  std::size_t budget_ = 0;
};

struct Differences {
  int songs = 0;
  int notes = 0;
  int gate = 0;             // sounding lengths
  int octave = 0;           // pitches a whole number of octaves apart
  int semitones = 0;        // other pitches: a key command or accidental
  int velocity = 0;
  int onsets = 0;           // parts whose notes start at other ticks: ties across brackets
  std::map<std::string, int> songs_with;
};

Differences compare(const std::vector<std::uint8_t>& music, const std::string& vct,
                    const std::vector<std::uint8_t>& bank) {
  auto collection = std::make_unique<Collection>();
  collection->voice_bank = VoiceBank(ByteView(bank));
  read_voice_table_file(vct, collection->voices);
  Differences d;
  const ByteView file(music);
  std::size_t start = file_header_size;
  for (int number = 1; number <= song_count(file); ++number) {
    const RecordAt record = record_at(file, start, song_head_size);
    if (record.fault == RecordFault::missing || record.fault == RecordFault::bad_size) break;
    start = record.next;
    const SongRecord song(record.bytes);
    const Timeline timeline = song_timeline(song, *collection);
    Meaning meaning;
    SongState state;
    walk_song(song, *collection, state, meaning);
    ++d.songs;
    std::map<std::string, bool> seen;
    for (std::size_t p = 0; p < timeline.parts.size(); ++p) {
      const auto& played = timeline.parts[p].notes;
      const auto& meant = meaning.parts_[p];
      bool onsets_differ = played.size() != meant.size();
      for (std::size_t i = 0; !onsets_differ && i < played.size(); ++i) {
        onsets_differ = played[i].start != meant[i].start;
      }
      if (onsets_differ) {
        ++d.onsets;
        seen["onsets"] = true;
        continue;
      }
      for (std::size_t i = 0; i < played.size(); ++i) {
        ++d.notes;
        if (played[i].sounding != meant[i].sounding) ++d.gate, seen["gate"] = true;
        const int apart = played[i].pitch - meant[i].pitch;
        if (apart != 0 && apart % 12 == 0) ++d.octave, seen["octave"] = true;
        if (apart % 12 != 0) ++d.semitones, seen["semitones"] = true;
        if (played[i].velocity != meant[i].velocity) ++d.velocity, seen["velocity"] = true;
      }
    }
    for (const auto& [what, yes] : seen) d.songs_with[what] += yes;
  }
  return d;
}

std::string report(const Differences& d) {
  std::string text = std::to_string(d.songs) + " songs, " + std::to_string(d.notes) + " notes compared:";
  for (const auto& [what, count] : {std::pair<std::string, int>{"gate", d.gate}, {"octave", d.octave},
                                    {"semitones", d.semitones}, {"velocity", d.velocity}}) {
    text += " " + what + " " + std::to_string(count) + " notes in " + std::to_string(d.songs_with.count(what) ? d.songs_with.at(what) : 0) + " songs;";
  }
  text += " onsets differ in " + std::to_string(d.onsets) + " parts of " +
          std::to_string(d.songs_with.count("onsets") ? d.songs_with.at("onsets") : 0) + " songs";
  return text;
}

// Each class, shown by the smallest file that has it.
TEST(TimelineMeaning, EachClassOfDifference) {
  using namespace build;
  const auto differences = [](const std::function<void(PartBuilder&)>& events) {
    MusicFileBuilder file;
    events(file.song("T").part());
    return compare(file.bytes(), "", VoiceBankBuilder().bytes());
  };
  // A gate time changes the Q of articulation 0 only, but a note of another
  // articulation that follows writes no Q of its own: "Q4c Q6 c" plays Q6.
  EXPECT_EQ(differences([](PartBuilder& p) {
              p.tempo(120).note("c4", L4, Dot::plain, art::staccato).gate(5).note("c4", L4, Dot::plain, art::staccato);
            }).gate,
            1);
  // When ":" ends the last pass of a loop, the note after the loop writes
  // its octave whole, so it does not play in the octave written before the
  // ":".
  EXPECT_EQ(differences([](PartBuilder& p) {
              p.tempo(120).loop_start(0).note("c5", L4).bar(Mark::repeat_break).note("c4", L4);
              p.loop_end(0x01).note("c4", L4);
            }).octave,
            0);
  const Differences key = differences([](PartBuilder& p) {
    p.tempo(120).bar(Mark::repeat_open).note("f4", L4).key(0x07).note("f4", L4).bar(Mark::repeat_close);
  });
  // The key command before "]" starts the second pass in C major again.
  EXPECT_EQ(key.semitones, 0);
  // A tie into a bracket: the note the tie leads into is written "r", and
  // on the second pass nothing ties into it, so it is played as a rest
  // where the file means the note again.
  EXPECT_EQ(differences([](PartBuilder& p) {
              p.tempo(120).note("d4", L4, Dot::plain, art::slur).bar(Mark::repeat_open).note("d4", L4);
              p.note("e4", L4).bar(Mark::repeat_close);
            }).gate,
            1);
}

// On the bench collection's musical songs the pitches agree; the gate does
// not, in most songs. The counts go to the test's output.
TEST(TimelineMeaning, BenchCollection) {
  const auto collection = bench::make_collection(300);
  const Differences d = compare(collection.music, collection.voice_table, collection.voice_bank);
  std::cout << "timeline against the file's meaning: " << report(d) << "\n";
  RecordProperty("differences", report(d));
  EXPECT_EQ(d.songs, 300);
  EXPECT_GT(d.gate, 0);
  EXPECT_EQ(d.octave + d.semitones + d.velocity + d.onsets, 0);
}

// On random files the gate and volume differ; the pitches agree.
TEST(TimelineMeaning, RandomFiles) {
  std::mt19937 random(20261213);
  const auto generated = bench::make_collection(1);
  Differences total;
  for (int file = 0; file < 30; ++file) {
    const Differences d = compare(test_support::random_music_file(random, 10, file), generated.voice_table,
                                  generated.voice_bank);
    total.songs += d.songs;
    total.notes += d.notes;
    total.gate += d.gate;
    total.octave += d.octave;
    total.semitones += d.semitones;
    total.velocity += d.velocity;
    total.onsets += d.onsets;
    for (const auto& [what, count] : d.songs_with) total.songs_with[what] += count;
  }
  std::cout << "timeline against the file's meaning, random files: " << report(total) << "\n";
  RecordProperty("differences", report(total));
  EXPECT_EQ(total.octave, 0);
  EXPECT_EQ(total.semitones, 0);
}

}  // namespace
}  // namespace tonvert
