/*
 * Turns a music file into a text listing: a header line, then each song record with its size, part
 * count, title and MML file name, then each part's head and events with file offset, hex bytes and
 * meaning. open_for_listing reads the header and the song chain. For each song, walk_song drives a
 * SongListing, which receives warnings, part headers and event boundaries in walk order and writes
 * through the shared Listing. Listing holds the output string and an offset width fixed from the
 * file size before any line is written. Structural faults end the listing early, worded as the
 * converter's warnings.
 */
#include "app/dump/music_listing.hpp"

#include <array>
#include <vector>
#include <cstdint>
#include <string_view>

#include "app/dump/listing_run.hpp"
#include "app/file_names.hpp"
#include "formats/music_file.hpp"
#include "formats/song_records.hpp"
#include "formats/voice_table.hpp"
#include "mml/collection.hpp"
#include "mml/commands.hpp"
#include "mml/control_events.hpp"
#include "mml/key_signature.hpp"
#include "mml/note_length.hpp"
#include "mml/part_walk.hpp"
#include "mml/warning.hpp"

namespace tonvert {
namespace {

// Indexed by letter() of a pitch byte; index 7 also reads "c", and put_pitch marks it with "
// (letter 7)".
constexpr std::array<std::string_view, 8> letters = {"c", "d", "e", "f", "g", "a", "b", "c"};
// Indexed by accidental() of a pitch byte, values 0 to 3.
constexpr std::array<std::string_view, 4> accidentals = {"", " sharp", " flat", " natural"};
// Indexed by dot_code() of a note kind byte; the last entry is a triplet, not a dot count.
constexpr std::array<std::string_view, 4> dots = {"", " dotted", " double dotted", " triplet"};
// Indexed by articulation() of a note kind byte.
constexpr std::array<std::string_view, 4> articulations = {"normal", "slur", "staccato",
                                                           "staccatissimo"};

// The longest event: a note event of a chord part.
constexpr std::size_t widest_event = 4;

// Text from the file with its control bytes, '"' and '\' escaped, other
// bytes kept as they are.
std::string escaped(std::string_view text) {
  // Lower-case hex digits for the \xNN escapes: byte 0x1B becomes \x1b.
  static constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Quote and backslash get a backslash so the text can sit inside double quotes without
    // ambiguity.
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20 || byte == 0x7F) {
      // Control bytes and DEL become four characters, high nibble first: 0x0A gives \x0a.
      out.append("\\x").push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 15]);
    } else {
      // Bytes from 0x80 up are copied unchanged, so any multi-byte encoding passes through as it
      // is.
      out.push_back(c);
    }
  }
  return out;
}

// Builds the listing line by line.
class Listing {
 public:
  // Offsets get one more hex digit for each digit the file size needs beyond four: a size of
  // 0x12345 gives five digits, and any size up to 0xFFFF gives four.
  explicit Listing(std::size_t file_size) {
    for (std::size_t left = file_size; left > 0xFFFF; left >>= 4) ++offset_width_;
  }

  Listing& put(std::string_view text) {
    out_.append(text);
    return *this;
  }
  Listing& put(char c) {
    out_.push_back(c);
    return *this;
  }
  // Decimal, with a minus sign for negative values such as octave shifts.
  Listing& number(long value) {
    out_.append(std::to_string(value));
    return *this;
  }
  // Always two hex digits, so every byte column has the same width.
  Listing& hex_byte(std::uint8_t byte) {
    static constexpr std::string_view digits = "0123456789abcdef";
    out_.push_back(digits[byte >> 4]);
    out_.push_back(digits[byte & 15]);
    return *this;
  }
  Listing& hex_parameter(std::uint8_t byte) {
    put("0x");
    return hex_byte(byte);
  }
  // A file offset in hexadecimal, as wide as the largest offset of the file.
  Listing& offset(std::size_t value) {
    static constexpr std::string_view digits = "0123456789abcdef";
    // Prints exactly offset_width_ digits, leading zeros included; with width 4, offset 0x2A
    // prints 002a.
    for (int shift = 4 * (offset_width_ - 1); shift >= 0; shift -= 4) {
      out_.push_back(digits[(value >> shift) & 15]);
    }
    return *this;
  }
  Listing& bytes(ByteView view, std::size_t from, std::size_t count) {
    // Stops early when the view ends, so a cut event or a short header shows only the bytes that
    // exist; bytes are separated by single spaces.
    for (std::size_t i = 0; i < count && view.holds(from + i, 1); ++i) {
      if (i > 0) out_.push_back(' ');
      hex_byte(view.u8(from + i));
    }
    return *this;
  }
  // Spaces after `count` bytes up to the widest event, and two more.
  Listing& pad_bytes(std::size_t count) {
    // Byte text takes 3*count-1 columns, so every event is padded to 3*widest_event+1 columns: two
    // bytes print 5 characters plus 8 spaces, four bytes 11 plus 2, both 13.
    out_.append(3 * (widest_event - count) + 2, ' ');
    return *this;
  }
  // Text from the file, in double quotes; control bytes, '"' and '\' are
  // escaped, other bytes kept as they are. Unquoted in the fault marks, which
  // name the song as the converter's warnings do.
  Listing& quoted(std::string_view text) {
    out_.push_back('"');
    // Resolves to the member escaped below, which appends the escaped text to the listing.
    escaped(text);
    out_.push_back('"');
    return *this;
  }
  Listing& escaped(std::string_view text) { return put(tonvert::escaped(text)); }
  // The indent of a line that belongs to the event above it: up to where
  // the event's meaning starts.
  Listing& continuation() {
    // Matches an event line: 4 spaces, the offset, 2 spaces and the padded byte column of
    // 3*widest_event+1; with a 4-digit offset that is 23 spaces.
    out_.append(4 + static_cast<std::size_t>(offset_width_) + 2 + 3 * widest_event + 1, ' ');
    return *this;
  }
  Listing& end_line() {
    out_.push_back('\n');
    return *this;
  }

  // Moves the text out; every return of music_listing ends with this call.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  // Hex digits per offset, set once by the constructor and never below 4.
  int offset_width_ = 4;
};

// The words of a warning about a song record.
std::string warning_text(const Warning& warning) {
  std::string text;
  // Passes an empty title, whereas put_warning passes the song's escaped title.
  append_warning(text, warning, {});
  return text;
}

std::string_view plural(long count, std::string_view one, std::string_view more) {
  // Only exactly 1 takes the singular; 0 and negative counts read as plural.
  return count == 1 ? one : more;
}

std::size_t bytes_left(ByteView area, std::size_t start) {
  // Zero when start is at or past the end, so a missing record reports 0 bytes left instead of a
  // wrapped-around count.
  return start < area.size() ? area.size() - start : 0;
}

// One pitch byte: letter, accidental and, for the first pitch byte of a
// note, the octave ("f sharp o4").
void put_pitch(Listing& out, std::uint8_t pitch, bool with_octave) {
  out.put(letters[static_cast<std::size_t>(letter(pitch))]);
  if (letter(pitch) == 7) out.put(" (letter 7)");
  out.put(accidentals[static_cast<std::size_t>(accidental(pitch))]);
  // Callers pass false for chord pitches after the first, so only the first pitch byte shows an
  // octave.
  if (with_octave) out.put(" o").number(octave(pitch));
}

// A note event; `tied` and `written_r` are what the walk decided for it.
void put_note(Listing& out, const PartRecord& part, ByteView events, std::size_t at, bool tied,
              bool written_r) {
  const std::uint8_t kind = events.u8(at);
  const std::uint8_t first = events.u8(at + 1);
  // A rest is recognised by its first pitch byte alone; its other pitch bytes are not shown.
  if (first == rest_pitch) {
    out.put("rest");
  } else {
    // letter_pitches decides how many of the part's chord_size() pitch bytes to show; one gives
    // "note", more give "chord".
    const int pitches = letter_pitches(events, at, part.chord_size());
    out.put(pitches == 1 ? "note " : "chord ");
    put_pitch(out, first, true);
    for (int i = 1; i < pitches; ++i) {
      out.put(" + ");
      // Pitch byte i sits at at+1+i, right after the kind byte.
      put_pitch(out, events.u8(at + 1 + static_cast<std::size_t>(i)), false);
    }
  }

  const int length = length_code(kind);
  // Length code 0 lasts the whole bar, so no fraction or tick count is shown.
  if (length == 0) {
    out.put(", whole bar");
  } else {
    const int dot = dot_code(kind);
    const int ticks = note_ticks(kind, 0);
    // Length code n is a 1/2^(n-1) note: code 3 prints 1/4.
    out.put(", 1/").number(1L << (length - 1)).put(dots[static_cast<std::size_t>(dot)]);
    out.put(" (").number(ticks).put(ticks == 1 ? " tick)" : " ticks)");
  }
  const int art = articulation(kind);
  out.put(", ").put(articulations[static_cast<std::size_t>(art)]);
  if (tied) out.put(", tied to the next note");
  // Not said of a rest, even when the walk marked it as a tie continuation.
  if (written_r && first != rest_pitch) out.put(", written r: the note before is tied to it");
}

// Whether a loop start is written, as the walk decided it.
enum class LoopStart { written, skipped };

void put_control(Listing& out, std::uint8_t kind, std::uint8_t parameter, LoopStart loop_start,
                 const std::optional<VoiceBank>& bank) {
  switch (kind) {
    case kind_end:
      out.put("end");
      return;
    case kind_key_signature: {
      // The low nibble is the tonic; 12 to 15 are not one of the twelve names, so they are shown
      // by number with the key that key_command_of gives.
      const int tonic = parameter & 15;
      const KeyCommand key = key_command_of(parameter);
      const std::string_view mode = key.minor ? " minor" : " major";
      if (tonic < 12) {
        out.put("key signature ").put(key_name(key)).put(mode);
      } else {
        out.put("key signature tonic ").number(tonic).put(mode).put(" (written as ");
        out.put(key_name(key)).put(mode).put(", six sharps)");
      }
      return;
    }
    case kind_time_signature: {
      int numerator = 4;
      int denominator = 4;
      // Low three bits of 0 with a nonzero parameter are read as code 1, a denominator of 1, and
      // the line says so.
      const bool code_zero = parameter != 0 && (parameter & 7) == 0;
      if (parameter != 0) {
        // Parameter 0 keeps 4/4. Otherwise the high five bits plus one give the numerator, and the
        // low three bits code the denominator as 2^(code-1): 0x13 is 3/4.
        numerator = (parameter >> 3) + 1;
        denominator = 1 << ((code_zero ? 1 : parameter & 7) - 1);
      }
      out.put("time signature ").number(numerator).put('/').number(denominator).put(" (");
      if (code_zero) out.put("denominator code 0, read as 1; ");
      // A bar is numerator times 192/denominator ticks: 3/4 gives 144.
      out.put("bar ").number(numerator * (192 / denominator)).put(" ticks)");
      return;
    }
    case kind_bar_mark:
      out.put("bar mark ");
      // The low nibble picks the bar mark; only codes 2, 5, 8, 9 and 12 have a meaning here.
      switch (parameter & 15) {
        case 2:
          out.put("repeat close");
          // A nonzero high nibble h means a repeat count of h+2, so 0x32 gives 5; zero prints no
          // count.
          if ((parameter >> 4) != 0) out.put(", repeat count ").number((parameter >> 4) + 2);
          return;
        case 5: out.put("block close"); return;
        case 8: out.put("block open"); return;
        case 9: out.put("repeat break"); return;
        case 12: out.put("repeat open"); return;
        default: out.put("code ").number(parameter & 15).put(" (no effect)"); return;
      }
    case kind_tempo:
      out.put("tempo ").number(parameter);
      return;
    case kind_octave_shift: {
      // The parameter is a signed byte: 0xFF is a shift of -1.
      const int shift = static_cast<std::int8_t>(parameter);
      out.put("octave shift ");
      if (shift > 0) out.put('+');
      out.number(shift).put(" (");
      out.put(octave_shift_label(shift)).put(')');
      return;
    }
    case kind_voice_change:
      // Shown by its listed number, the line of the voice table file.
      out.put("voice change ").number(parameter + 1);
      // The quoted name appears only when a bank exists and has this number.
      if (bank && bank->has_name(parameter)) out.put(' ').quoted(bank->name(parameter));
      out.put(" (raw byte ").number(parameter);
      if (bank && !bank->has_name(parameter)) {
        out.put("; not in the voice bank: named #").number(parameter);
      }
      // Checked apart from the bank: numbers past the voice table are written as @0.
      if (parameter >= voice_table_size) out.put("; beyond the voice table: written @0");
      out.put(')');
      return;
    case kind_gate_time:
      out.put("gate time Q").number(parameter + 1);
      return;
    case kind_lfo_switch:
      out.put(parameter == 0 ? "LFO off" : "LFO on");
      return;
    case kind_volume:
      out.put("volume level ").number(parameter);
      if (parameter > 7) out.put(" (limited to 7 when written)");
      return;
    case kind_note_shift:
      out.put("note shift mark");
      return;
    case kind_portamento:
      out.put("portamento");
      return;
    case kind_loop_start:
      out.put("loop start id ").hex_parameter(parameter);
      // Only ids 0x40 and 0x80 are guarded; for those, the walk's decision (whether a BracketOpen
      // came) says whether the loop start is written.
      if (parameter != 0x40 && parameter != 0x80) {
        out.put(", not guarded");
      } else if (loop_start == LoopStart::written) {
        out.put(", guarded, its loop end lies ahead");
      } else {
        out.put(", guarded, no loop end of its own ahead: skipped");
      }
      return;
    case kind_loop_end:
      // The low six bits are the count minus one and the top three bits the id: 0x43 is count 4,
      // id 0x40.
      out.put("loop end count ").number((parameter & 0x3F) + 1).put(", id ");
      out.hex_parameter(static_cast<std::uint8_t>(parameter & 0xE0));
      return;
    default:  // kinds 1 and 13
      out.put("kind ").number(kind).put(" (no effect)");
      return;
  }
}

// Lists one song's part records and events as the part walk reaches them:
// each event with what the walk decided for it (a tie, a note written as r,
// a natural fix, a loop start left out), then the events after the end
// event, which are not rendered.
class SongListing {
 public:
  // The title is escaped once here, since every warning of the song reuses it.
  SongListing(Listing& out, const SongRecord& song, int song_number, std::size_t song_offset,
              const std::optional<VoiceBank>& bank, std::string_view title)
      : out_(out),
        song_(song),
        song_number_(song_number),
        song_offset_(song_offset),
        bank_(bank),
        title_(escaped(title)) {}

  static constexpr bool lists_unrendered = true;


  // Each warning stands where the walk finds it, in the converter's words,
  // with what the listing adds after ": ".
  void operator()(Warning warning) {
    // Every warning is stamped with this song's number before it is worded.
    warning.song = song_number_;
    const ByteView bytes = song_.bytes();
    switch (warning.kind) {
      case WarningKind::part_record_cut:
        // Held until the next part header line is written, which lists it with the part's present
        // and declared sizes.
        cut_record_ = warning;  // listed under the part's head
        return;
      case WarningKind::missing_part_record: {
        // warning.part counts from 1, while put_part_head takes a zero-based index.
        put_part_head(warning.part - 1, warning.at);
        put_warning(warning);
        const auto left = static_cast<long>(bytes_left(bytes, warning.at));
        out_.number(left).put(plural(left, " byte", " bytes"));
        out_.put(" left in the song record, fewer than its ").number(part_head_size);
        out_.put("-byte head").end_line();
        return;
      }
      case WarningKind::bad_part_record_size:
        put_part_head(warning.part - 1, warning.at);
        put_warning(warning);
        // The declared size is the signed 16-bit value at the record's start.
        out_.number(bytes.i16(warning.at)).put(", below its ").number(part_head_size);
        out_.put("-byte head").end_line();
        return;
      case WarningKind::cut_event:
        // Prints the event's present bytes, then the warning, then "present of expected bytes".
        put_cut_bytes(warning.at);
        put_warning(warning);
        put_cut_size(warning.at);
        out_.end_line();
        return;
      case WarningKind::fix_natural:
      case WarningKind::skip_loop_start:
        // Queued until EventEnd, so these warning lines follow the event line they belong to.
        event_warnings_.push_back(warning);  // listed under the event
        return;
      case WarningKind::song_record_cut:
      case WarningKind::missing_song_record:
      case WarningKind::bad_song_record_size:
        return;  // listed with the song record
    }
  }

  void operator()(const cmd::PartHeader& header) {
    const PartRecord& part = header.part;
    const PartInfo& info = header.info;
    const ByteView bytes = song_.bytes();
    // Later event calls for this part read through these pointers.
    part_ = &part;
    info_ = &info;
    // File offset of the part's first event; event positions are offsets into info.events, which
    // starts after the part head.
    events_offset_ = song_offset_ + info.record_start + part_head_size;
    put_part_head(info.number - 1, info.record_start);
    out_.put("record size ").number(bytes.i16(info.record_start)).put(", flags ");
    out_.hex_parameter(part.flags()).put(": ");
    out_.put(part_type_name(part.type()));
    out_.put(", chord value ").number(part.chord_value());
    // Any chord size other than 1 is shown as three pitch bytes.
    out_.put(part.chord_size() == 1 ? " (1 pitch byte per note)" : " (3 pitch bytes per note)");
    out_.put(", PSG bit ").put(part.psg_bit() ? "on" : "off").end_line();
    if (cut_record_) {
      out_.put("    ");
      put_warning(*cut_record_);
      // The present size is the event bytes read plus the head.
      out_.number(static_cast<long>(info.events.size() + part_head_size)).put(" of ");
      out_.number(bytes.i16(info.record_start)).put(" bytes").end_line();
      cut_record_.reset();
    }
  }

  void operator()(cmd::PartsEnd parts_end) {
    const std::size_t end = parts_end.end;
    const ByteView bytes = song_.bytes();
    // No bytes after the last part means no line.
    if (end >= bytes.size()) return;
    const long left = static_cast<long>(bytes.size() - end);
    out_.put("  ").offset(song_offset_ + end).put(": ").number(left);
    out_.put(plural(left, " byte", " bytes")).put(" after the last part, not read").end_line();
  }

  void operator()(cmd::EventBegin event) {
    // Starts a new event: the walk's decisions default to no tie, not written as r and loop start
    // skipped, until Note or BracketOpen change them.
    at_ = event.at;
    size_ = event.size;
    tied_ = false;
    written_r_ = false;
    loop_start_ = LoopStart::skipped;
    event_warnings_.clear();
  }
  void operator()(const cmd::Note& note) {
    tied_ = note.tied;
    written_r_ = note.tie_continuation;
  }
  // A guarded loop start counts as written only when the walk opens a bracket during this event.
  void operator()(cmd::BracketOpen) { loop_start_ = LoopStart::written; }

  void operator()(cmd::EventEnd) {
    // The event line is written only at EventEnd, after the walk has reported all its decisions.
    put_event(at_, size_, tied_, written_r_, loop_start_);
    out_.end_line();
    for (const Warning& warning : event_warnings_) {
      out_.continuation();
      put_warning(warning);
      out_.put("song ").number(song_number_).put(", ");
      if (warning.kind == WarningKind::skip_loop_start) {
        out_.put("the loop start above is not written").end_line();
        continue;
      }
      const std::uint8_t pitch = warning.pitch;
      // Names the pitch by letter and accidental, as a note line does but without an octave.
      const std::string_view letter_name = letters[static_cast<std::size_t>(tonvert::letter(pitch))];
      out_.put(letter_name).put(accidentals[static_cast<std::size_t>(tonvert::accidental(pitch))]);
      // Accidental 2 is a flat, so the key must sharpen that letter; any other value is taken as a
      // sharp on a letter the key flattens.
      out_.put(tonvert::accidental(pitch) == 2 ? " on a letter the key sharpens"
                                               : " on a letter the key flattens");
      out_.put(", written as a natural (").put(letter_name).put("*)").end_line();
    }
  }

  // After the end event nothing is decided: a slurred note shows the tie it
  // would have, a guarded loop start whether its loop end lies ahead.
  void operator()(cmd::UnrenderedEvent event) {
    const std::size_t at = event.at;
    const std::size_t size = event.size;
    const ByteView events = info_->events;
    const std::size_t next = at + size;
    // No walk decisions exist after the end event, so the loop start and the tie are worked out
    // from the bytes that follow this event.
    const bool written = events.u8(at) == kind_loop_start &&
                         loop_start_found(events.u8(at + 1), events, next, info_->note_size);
    // Only note kinds can be tied, and nothing is written as r here.
    put_event(at, size, is_note_kind(events.u8(at)) && tied_to_next(events, at, next), false,
              written ? LoopStart::written : LoopStart::skipped);
    out_.put(" (not rendered)").end_line();
  }
  void operator()(cmd::UnrenderedCutEvent event) {
    put_cut_bytes(event.at);
    out_.put("cut event: ");
    put_cut_size(event.at);
    out_.put(" (not rendered)").end_line();
  }

  // The text of the other commands is the converter's, not the listing's.
  template <class Command>
  void operator()(const Command&) {}

 private:
  void put_part_head(int index, std::size_t start) {
    out_.put("  part ").number(index + 1).put(" (");
    // Parts are lettered from A by index: 0 is A and 25 is Z. A letter outside printable ASCII,
    // such as index 62 giving 0x7F, is shown as a hex escape.
    const auto letter_byte = static_cast<char>(static_cast<unsigned char>('A' + index));
    const auto letter_code = static_cast<std::uint8_t>(letter_byte);
    if (letter_code < 0x20 || letter_code >= 0x7F) {
      out_.put("letter \\x").hex_byte(letter_code);
    } else {
      out_.put(letter_byte);
    }
    out_.put(") at ").offset(song_offset_ + start).put(": ");
  }

  void put_event(std::size_t at, std::size_t size, bool tied, bool written_r,
                 LoopStart loop_start) {
    const ByteView events = info_->events;
    const std::uint8_t kind = events.u8(at);
    // The offset is relative to the file, not to the part.
    out_.put("    ").offset(events_offset_ + at).put("  ");
    out_.bytes(events, at, size).pad_bytes(size);
    if (is_note_kind(kind)) {
      put_note(out_, *part_, events, at, tied, written_r);
    } else {
      // Anything that is not a note is a control event whose parameter is the byte after the kind.
      put_control(out_, kind, events.u8(at + 1), loop_start, bank_);
    }
  }

  void put_cut_bytes(std::size_t at) {
    // Takes every byte from at to the end of the part's events as the cut event.
    const std::size_t present = info_->events.size() - at;
    out_.put("    ").offset(events_offset_ + at).put("  ");
    out_.bytes(info_->events, at, present).pad_bytes(present);
  }
  void put_cut_size(std::size_t at) {
    const ByteView events = info_->events;
    // Expected size is the part's note size for a note and 2 for any other kind, as in "1 of 2
    // bytes".
    const std::size_t size = is_note_kind(events.u8(at)) ? info_->note_size : 2;
    out_.number(static_cast<long>(events.size() - at)).put(" of ").number(static_cast<long>(size));
    out_.put(" bytes");
  }

  // A warning as the converter words it, the title escaped, and ": "
  // before the details.
  void put_warning(const Warning& warning) {
    std::string text;
    // Unlike warning_text, this passes the escaped title so the warning names the song by it.
    append_warning(text, warning, title_);
    out_.put(text).put(": ");
  }

  Listing& out_;
  const SongRecord& song_;
  int song_number_;
  std::size_t song_offset_;
  // Refers to the caller's optional, which must stay alive for the whole walk.
  const std::optional<VoiceBank>& bank_;
  std::string title_;  // escaped
  // Set by a part_record_cut warning and cleared once written under the next part head.
  std::optional<Warning> cut_record_;
  const PartRecord* part_ = nullptr;
  const PartInfo* info_ = nullptr;
  std::size_t events_offset_ = 0;
  // Position and size of the current event within the part's events, from EventBegin.
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  // The walk's decisions for the current event, reset by each EventBegin.
  bool tied_ = false;
  bool written_r_ = false;
  LoopStart loop_start_ = LoopStart::skipped;
  // fix_natural and skip_loop_start warnings of the current event, written after its line.
  std::vector<Warning> event_warnings_;
};

// The walk's collection has the voice bank and an empty voice table, as a
// run without a voice table file has: the table changes no decision the
// listing shows. `title` is the title as the listing shows it.
void list_song(Listing& out, const SongEntry& entry, const Collection& collection,
               const std::optional<VoiceBank>& bank, std::string_view title) {
  // A fresh song state for each song, so nothing the walk tracks carries across songs.
  SongState state;
  SongListing listing(out, entry.record, entry.number, entry.start, bank, title);
  walk_song(entry.record, collection, state, listing);
}

}  // namespace

std::string music_listing(ByteView file, std::optional<VoiceBank> bank, TitleDecoder* titles) {
  // The offset width depends on the whole file size, so every offset in the listing has the same
  // width.
  Listing out(file.size());
  const long file_size = static_cast<long>(file.size());
  out.put("music file: ").number(file_size).put(plural(file_size, " byte", " bytes")).end_line();
  if (bank) {
    out.put("voice bank: ").number(bank->voice_count());
    out.put(plural(bank->voice_count(), " voice", " voices")).end_line();
  } else {
    out.put("voice bank: none (voice names not shown)").end_line();
  }
  out.end_line();

  out.put("header at ").offset(0).put(": ");
  // An empty file still gets a header line, since bytes prints nothing for it.
  if (file.size() == 0) out.put("no bytes");
  // Prints up to file_header_size bytes, or fewer when the file is shorter.
  out.bytes(file, 0, file_header_size).end_line();
  const RunOpening opening = open_for_listing(
      file, bank ? std::optional<ByteView>(bank->bytes()) : std::nullopt, std::nullopt);
  // Both stops end the listing with only the header shown.
  if (opening.stop == RunStop::not_music) {
    out.put("  *** bad magic: the file does not start with \"MSC\" and a zero byte;");
    out.put(" no song is read").end_line();
    return out.take();
  }
  if (opening.stop == RunStop::header_cut) {
    out.put("  *** file too short for its header (").number(file_size).put(" of ");
    out.number(file_header_size).put(" bytes); no song is read").end_line();
    return out.take();
  }
  const SongRecords songs = opening.songs();
  out.put("  magic \"MSC\" ok, song count ").number(songs.declared()).end_line();

  // Offset just past the last song read; it stays after the header when there are no songs.
  std::size_t end = file_header_size;
  for (const SongEntry& entry : songs) {
    out.end_line();
    const std::size_t start = entry.start;
    out.put("song ").number(entry.number).put(" at ").offset(start).put(": ");
    // A missing or bad-size record ends the song chain, so the listing returns at once, without
    // the trailing-bytes line.
    if (entry.fault == RecordFault::missing) {
      const auto left = static_cast<long>(bytes_left(file, start));
      out.put(warning_text(chain_end_warning(entry))).put(": ").number(left);
      out.put(plural(left, " byte", " bytes")).put(" left in the file, fewer than its ");
      out.number(song_head_size).put("-byte head").end_line();
      return out.take();
    }
    if (entry.fault == RecordFault::bad_size) {
      out.put(warning_text(chain_end_warning(entry))).put(": ");
      out.number(file.i16(start)).put(", below its ").number(song_head_size).put("-byte head");
      out.end_line();
      return out.take();
    }
    const SongRecord& song = entry.record;
    const int parts = song.part_count();
    out.put("record size ").number(file.i16(start)).put(", ").number(parts);
    // Decoded only when there is a decoder; nullopt then means the title does not decode, and the
    // raw title is shown.
    const std::optional<std::string> text = titles ? titles->decode(song.title()) : std::nullopt;
    out.put(plural(parts, " part", " parts")).put(", title ").quoted(text ? *text : song.title());
    // The title field starts at byte 8 of the song record; text as long as the whole field means
    // no zero byte ended it.
    if (song.bytes().text(8, title_field_size).size() == title_field_size) {
      out.put(" (no zero byte: all 24 bytes)");
    }
    if (titles && !text) {
      out.put(" (does not decode: ");
      // The raw bytes of a title that does not decode, in hex.
      out.bytes(ByteView(std::span(reinterpret_cast<const std::uint8_t*>(song.title().data()),
                                   song.title().size())),
                0, song.title().size());
      out.put(')');
    }
    out.end_line();
    // Named from the decoded text when it decodes, otherwise from the raw title.
    out.put("  MML file ")
        .quoted(text ? text_song_file_name(entry.number, *text, ".mml")
                     : mml_file_name(entry.number, song.title()))
        .end_line();
    // A cut song record is still listed, with its present and declared sizes.
    if (entry.cut()) {
      out.put("  ").put(warning_text({.kind = WarningKind::song_record_cut, .song = entry.number}));
      out.put(": ");
      out.number(static_cast<long>(song.bytes().size())).put(" of ").number(file.i16(start));
      out.put(" bytes").end_line();
    }
    // The title is passed unescaped, because SongListing escapes it once.
    list_song(out, entry, *opening.collection, bank, text ? std::string_view(*text) : song.title());
    // Start of the next song record, used for the trailing-bytes line.
    end = entry.next;
  }
  // Bytes past the last song's end are reported but never read.
  if (end < file.size()) {
    const long left = static_cast<long>(file.size() - end);
    out.end_line();
    out.offset(end).put(": ").number(left).put(plural(left, " byte", " bytes"));
    out.put(" after the last song, not read").end_line();
  }
  return out.take();
}

}  // namespace tonvert
