// A small MML reader for the tests: it reads a written MML file as a
// compiler would play it and gives, per part, the notes it plays. It shares
// no code with the converter; it reads the text.
//
// Reading rules: 48 ticks to a quarter; "l16" default length; "o", "<",
// ">" octaves; letters with "+", "-", "*" or the key command's alteration;
// "0" joins the letters of a chord; "%n" lasts n ticks; "&" then "r" or the
// same pitches lengthens the note, "&" then other pitches lets it sound
// whole; Q cuts the last piece to min(Q, 8) / 8; "v" velocity; "t" tempo;
// "[" ... "]n" repeats n times (2 without n), ":" leaves the last pass, an
// unmatched "]" and an unclosed "[" do nothing. Comments, "C", "k+20",
// "k-20" and voice texts ("@" up to the comment after it) are skipped.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tonvert::test_support {

struct ReadNote {
  std::uint32_t start;
  std::uint32_t length;
  std::uint32_t sounding;
  int pitch;
  int velocity;
  bool operator==(const ReadNote&) const = default;
};

struct ReadPart {
  std::vector<ReadNote> notes;
  std::vector<std::pair<std::uint32_t, int>> tempos;  // tick, tempo
};

struct ReadSong {
  std::vector<ReadPart> parts;
  bool stopped = false;  // the reader's own limits were reached
};

class MmlReader {
 public:
  // Reads a whole MML file, CR LF line ends.
  static ReadSong read(std::string_view file) {
    ReadSong song;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < file.size();) {
      const std::size_t end = file.find("\r\n", at);
      const std::size_t stop = end == std::string_view::npos ? file.size() : end;
      lines.push_back(file.substr(at, stop - at));
      at = end == std::string_view::npos ? file.size() : end + 2;
    }
    // The title line may hold anything; parts begin after "#timebase 48".
    std::size_t line = 0;
    while (line < lines.size() && lines[line] != "#timebase 48") ++line;
    std::string text;
    char letter = 0;
    bool in_part = false;
    const auto finish = [&] {
      if (in_part) song.parts.push_back(play(text, song.stopped));
      text.clear();
    };
    for (++line; line < lines.size(); ++line) {
      const std::string_view l = lines[line];
      if (l.starts_with(";===== ")) {
        finish();
        const std::size_t p = l.find(" part");
        const int number = std::stoi(std::string(l.substr(p + 5)));
        letter = static_cast<char>(static_cast<unsigned char>('A' + number - 1));
        in_part = true;
        continue;
      }
      if (in_part && l.size() >= 2 && l[0] == letter && l[1] == ' ') {
        text.append(l.substr(2));
        text.push_back(' ');
      }
    }
    finish();
    return song;
  }

 private:
  enum class Kind { note, rest, tie, octave, octave_up, octave_down, gate, velocity, tempo, key, open, close, leave };
  struct Token {
    explicit Token(Kind k, int v = 0) : kind(k), value(v) {}
    Kind kind;
    int value;                  // octave, Q, v, t; ticks of a note or rest; count of "]"
    std::vector<int> letters;   // of a note: letter index * 4 + mark (0 none, 1 +, 2 -, 3 *)
    std::array<int, 7> key{};   // of a key command: alteration by letter
    std::size_t match = SIZE_MAX;
  };

  static int number_at(std::string_view s, std::size_t& at) {
    bool negative = false;
    if (at < s.size() && s[at] == '-') {
      negative = true;
      ++at;
    }
    long value = 0;
    const std::size_t from = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') value = value * 10 + (s[at++] - '0');
    if (at == from) throw std::runtime_error("number expected at " + std::to_string(from));
    return static_cast<int>(negative ? -value : value);
  }

  static int letter_of(char c) {
    static constexpr std::string_view letters = "cdefgab";
    const std::size_t at = letters.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
  }

  // A length text after a note or rest: digits and dots, "%" and ticks, or
  // nothing (l16).
  static int length_at(std::string_view s, std::size_t& at) {
    if (at < s.size() && s[at] == '%') {
      ++at;
      return number_at(s, at);
    }
    int value = 16;
    if (at < s.size() && s[at] >= '1' && s[at] <= '9') value = number_at(s, at);
    const int base = 192 / value;
    int ticks = base;
    int part = base;
    while (at < s.size() && s[at] == '.') {
      part /= 2;
      ticks += part;
      ++at;
    }
    return ticks;
  }

  static std::vector<Token> tokens(std::string_view s) {
    std::vector<Token> out;
    std::size_t at = 0;
    while (at < s.size()) {
      const char c = s[at];
      if (c == ' ' || c == '|') {
        ++at;
      } else if (s.substr(at, 2) == "/*") {
        const std::size_t end = s.find("*/", at + 2);
        if (end == std::string_view::npos) throw std::runtime_error("open comment");
        at = end + 2;
      } else if (c == '@') {
        // A voice text runs up to its comment; "@80 " stands alone.
        std::size_t end = at + 1;
        while (end < s.size() && s[end] != ' ' && s.substr(end, 2) != "/*") ++end;
        at = end;
      } else if (c == 'C' || c == 'l') {
        ++at;
        number_at(s, at);
      } else if (c == 'k') {
        at += 4;  // k+20, k-20
      } else if (c == 'o') {
        ++at;
        out.emplace_back(Kind::octave, number_at(s, at));
      } else if (c == '<' || c == '>') {
        out.emplace_back(c == '<' ? Kind::octave_down : Kind::octave_up);
        ++at;
      } else if (c == 'Q' || c == 'v' || c == 't') {
        ++at;
        const int value = number_at(s, at);
        out.emplace_back(c == 'Q' ? Kind::gate : c == 'v' ? Kind::velocity : Kind::tempo, value);
      } else if (c == 'K') {
        const bool minor = s[at + 1] == 'I';
        at += 2;
        const int tonic_letter = letter_of(s[at++]);
        int mark = 0;
        if (at < s.size() && (s[at] == '+' || s[at] == '-')) mark = s[at++] == '+' ? 1 : -1;
        Token key{Kind::key};
        key.key = key_alterations(tonic_letter, mark, minor);
        out.push_back(key);
      } else if (c == '[') {
        out.emplace_back(Kind::open);
        ++at;
      } else if (c == ']') {
        ++at;
        Token close{Kind::close};
        if (at < s.size() && s[at] >= '1' && s[at] <= '9') close.value = number_at(s, at);
        out.push_back(close);
      } else if (c == ':') {
        out.emplace_back(Kind::leave);
        ++at;
      } else if (c == '&') {
        out.emplace_back(Kind::tie);
        ++at;
      } else if (c == 'r') {
        ++at;
        out.emplace_back(Kind::rest, length_at(s, at));
      } else if (letter_of(c) >= 0) {
        Token note{Kind::note};
        while (true) {
          const int letter = letter_of(s[at++]);
          int mark = 0;
          if (at < s.size() && (s[at] == '+' || s[at] == '-' || s[at] == '*')) {
            mark = s[at] == '+' ? 1 : s[at] == '-' ? 2 : 3;
            ++at;
          }
          note.letters.push_back(letter * 4 + mark);
          if (at + 1 < s.size() && s[at] == '0' && letter_of(s[at + 1]) >= 0) {
            ++at;
            continue;
          }
          break;
        }
        note.value = length_at(s, at);
        out.push_back(note);
      } else {
        throw std::runtime_error(std::string("unknown command '") + c + "' at " + std::to_string(at));
      }
    }
    // Brackets, innermost first; ":" belongs to the innermost open bracket.
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (out[i].kind == Kind::open) open.push_back(i);
      if (out[i].kind == Kind::close && !open.empty()) {
        out[open.back()].match = i;
        out[i].match = open.back();
        open.pop_back();
      }
      if (out[i].kind == Kind::leave && !open.empty()) out[i].match = open.back();
    }
    return out;
  }

  // The alteration of each letter c to b in the key with this tonic, by
  // counting fifths from the mode's key without accidentals.
  static std::array<int, 7> key_alterations(int tonic_letter, int tonic_mark, bool minor) {
    static constexpr std::array<int, 7> classes = {0, 2, 4, 5, 7, 9, 11};
    const int tonic = (classes[static_cast<std::size_t>(tonic_letter)] + tonic_mark + 12) % 12;
    const int reference = minor ? 9 : 0;
    std::array<int, 7> alterations{};
    if (tonic == reference) return alterations;
    int sharps = 0;
    for (int p = reference; sharps < 6 && p != tonic;) {
      p = (p + 7) % 12;
      ++sharps;
      if (p == tonic) break;
    }
    int flats = 0;
    for (int p = reference; flats < 6 && p != tonic;) {
      p = (p + 5) % 12;
      ++flats;
      if (p == tonic) break;
    }
    // Sharps F C G D A E (letters 3 0 4 1 5 2), flats B E A D G C.
    static constexpr std::array<int, 6> sharp_letters = {3, 0, 4, 1, 5, 2};
    static constexpr std::array<int, 6> flat_letters = {6, 2, 5, 1, 4, 0};
    if (sharps <= flats) {
      for (int i = 0; i < sharps; ++i) alterations[static_cast<std::size_t>(sharp_letters[static_cast<std::size_t>(i)])] = 1;
    } else {
      for (int i = 0; i < flats; ++i) alterations[static_cast<std::size_t>(flat_letters[static_cast<std::size_t>(i)])] = -1;
    }
    return alterations;
  }

  struct Player {
    const std::vector<Token>& tokens;
    ReadPart part;
    int octave = 4;
    int q = 8;
    int velocity = 88;
    std::array<int, 7> key{};
    std::uint32_t tick = 0;
    std::size_t group = 0;  // the last notes played, at the end of part.notes
    bool tie = false;
    long budget = 1L << 26;
    bool& stopped;

    std::uint32_t cut(std::uint32_t length) const {
      return length * static_cast<std::uint32_t>(q < 8 ? q : 8) / 8;
    }

    void lengthen(std::uint32_t length) {
      for (std::size_t i = part.notes.size() - group; i < part.notes.size(); ++i) {
        ReadNote& n = part.notes[i];
        n.sounding = n.length + cut(length);
        n.length += length;
      }
    }

    // Plays tokens [from, to); false when it stopped at ":" or a limit.
    bool run(std::size_t from, std::size_t to, bool last_pass, int depth) {
      for (std::size_t i = from; i < to; ++i) {
        if (--budget < 0 || depth > 4000) {
          stopped = true;
          return false;
        }
        const Token& t = tokens[i];
        switch (t.kind) {
          case Kind::octave: octave = t.value; break;
          case Kind::octave_up: ++octave; break;
          case Kind::octave_down: --octave; break;
          case Kind::gate: q = t.value; break;
          case Kind::velocity: velocity = t.value; break;
          case Kind::tempo:
            if (t.value > 0) part.tempos.push_back({tick, t.value});
            break;
          case Kind::key: key = t.key; break;
          case Kind::tie:
            for (std::size_t k = part.notes.size() - group; k < part.notes.size(); ++k) {
              part.notes[k].sounding = part.notes[k].length;
            }
            tie = true;
            break;
          case Kind::rest:
            if (tie && group > 0) {
              lengthen(static_cast<std::uint32_t>(t.value));
            } else {
              group = 0;
            }
            tie = false;
            tick += static_cast<std::uint32_t>(t.value);
            break;
          case Kind::note: {
            static constexpr std::array<int, 7> classes = {0, 2, 4, 5, 7, 9, 11};
            std::vector<int> pitches;
            for (const int l : t.letters) {
              const int letter = l / 4;
              const int mark = l % 4;
              const int alteration = mark == 0 ? key[static_cast<std::size_t>(letter)] : mark == 1 ? 1 : mark == 2 ? -1 : 0;
              pitches.push_back(12 * (octave + 1) + classes[static_cast<std::size_t>(letter)] + alteration);
            }
            bool same = tie && group == pitches.size();
            for (std::size_t k = 0; same && k < pitches.size(); ++k) {
              same = part.notes[part.notes.size() - group + k].pitch == pitches[k];
            }
            const auto length = static_cast<std::uint32_t>(t.value);
            if (same) {
              lengthen(length);
            } else {
              for (const int pitch : pitches) {
                part.notes.push_back({tick, length, cut(length), pitch, velocity});
              }
              group = pitches.size();
            }
            tie = false;
            tick += length;
            break;
          }
          case Kind::open:
            if (t.match == SIZE_MAX) break;  // never closed: plays once
            {
              const int count = tokens[t.match].value == 0 ? 2 : tokens[t.match].value;
              for (int pass = 1; pass <= count; ++pass) {
                if (!run(i + 1, t.match, pass == count, depth + 1) && stopped) return false;
              }
              i = t.match;
            }
            break;
          case Kind::close: break;  // unmatched, or the end of a body
          case Kind::leave:
            if (t.match != SIZE_MAX && tokens[t.match].match != SIZE_MAX && last_pass && depth > 0 &&
                tokens[t.match].match == to) {
              return false;
            }
            break;
        }
      }
      return true;
    }
  };

  static ReadPart play(const std::string& text, bool& stopped) {
    const std::vector<Token> list = tokens(text);
    Player player{list, {}, 4, 8, 88, {}, 0, 0, false, 1L << 26, stopped};
    player.run(0, list.size(), false, 0);
    return std::move(player.part);
  }
};

}  // namespace tonvert::test_support
