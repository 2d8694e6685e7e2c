/*
 * Builds a line-by-line report of a voice table file as parse_voice_table_line reads it.
 * list_voice_table_file splits the file into lines and parses each one. Each kept line is applied
 * to a running VoiceTable, so the text and offsets shown are the entry's values after that line; a
 * Sources array records which line last set each value. A skipped line gets its reason and its
 * quoted text. Both kinds of line may get hints, built from words_of, trailing_options and
 * comma_line, that rewrite the line with commas as it was likely meant. voice_table_listing joins
 * the summary and every line's part into one text.
 */
#include "app/dump/voice_table_listing.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "formats/voice_table.hpp"

namespace tonvert {
namespace {

// A long of up to 64 bits needs at most 20 characters with its sign, so 24 always holds it; the
// error result of to_chars is not checked.
void put_number(std::string& out, long value) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

// An offset as the option that gives it would: "+1", "-1", "0".
void put_offset(std::string& out, long value) {
  if (value > 0) out.push_back('+');
  put_number(out, value);
}

// Text from the file in double quotes, so that spaces show; TAB and CR are
// written \t and \r, other control bytes \xNN, '"' and '\' escaped.
void put_quoted(std::string& out, std::string_view text) {
  static constexpr std::string_view hex = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    // Bytes from 0x80 up pass through unchanged, because the control test uses the unsigned value.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\t') {
      out.append("\\t");
    } else if (c == '\r') {
      out.append("\\r");
    } else if (byte < 0x20 || byte == 0x7F) {
      // Byte 0x1B gives "\x1b": the high nibble 1 and the low nibble 11 index the lowercase digit
      // table.
      out.append("\\x").push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

// Gives an empty view when the text is empty or all white space. For "  12 ", first is 2 and last
// is 3, so the length 3 - 2 + 1 = 2 gives "12".
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// The words of a text, split at spaces.
std::vector<std::string_view> words_of(std::string_view text) {
  // Only ' ' separates, so a TAB stays inside a word, and runs of spaces give no empty words: "  a
  // b" gives "a" and "b". The words view into `text`, which must outlive them.
  std::vector<std::string_view> words;
  std::size_t at = text.find_first_not_of(' ');
  while (at != std::string_view::npos) {
    const std::size_t stop = text.find(' ', at);
    // With stop at npos, substr takes the rest of the text as the last word.
    words.push_back(text.substr(at, stop == std::string_view::npos ? stop : stop - at));
    if (stop == std::string_view::npos) break;
    at = text.find_first_not_of(' ', stop);
  }
  return words;
}

// A word that a user likely meant as an option: an option letter, then
// signs and at most one digit ("O-1", "V+2", "o3", "V++").
bool looks_like_option(std::string_view word) {
  // One-character words such as "O" are never taken; option_kind decides whether the word starts
  // like an option at all.
  if (word.size() < 2 || option_kind(word) == OptionKind::none) return false;
  int digits = 0;
  for (const char c : word.substr(1)) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != '+' && c != '-') {
      return false;
    }
  }
  // "O12" has two digits and is rejected, so it counts as text.
  return digits <= 1;
}

// Field 1 as the reader wants it: white space, an optional sign, digits.
bool is_plain_number(std::string_view field) {
  field = trimmed(field);
  // Only one sign is removed: "+" alone becomes empty and fails, and "+-3" fails at the '-'.
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) field.remove_prefix(1);
  if (field.empty()) return false;
  for (const char c : field) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The count of trailing words of `words` that look like options.
std::size_t trailing_options(const std::vector<std::string_view>& words) {
  // Counts from the end and stops at the first word that is not option-like. "Piano O-1 V+2" gives
  // 2, and "O-1 Piano" gives 0.
  std::size_t count = 0;
  while (count < words.size() && looks_like_option(words[words.size() - 1 - count])) ++count;
  return count;
}

// The line written with commas: listed number, voice text, options, then
// the further fields.
std::string comma_line(std::string_view number, std::string_view text,
                       const std::vector<std::string_view>& options,
                       const std::vector<std::string_view>& further) {
  std::string line(number);
  line.append(",").append(text);
  for (const std::string_view option : options) line.append(",").append(option);
  for (const std::string_view field : further) line.append(",").append(field);
  return line;
}

// The text from the first to the last of `words`, as it stands in the line.
std::string_view span(const std::vector<std::string_view>& words, std::size_t first,
                      std::size_t last) {
  // `first` must not be after `last`, and both words must view into the same text. The result
  // keeps the spaces between them exactly as they were.
  const char* begin = words[first].data();
  const char* end = words[last].data() + words[last].size();
  return {begin, static_cast<std::size_t>(end - begin)};
}

// A line of one field with spaces in it: the fields it was likely meant to
// have, written with commas; empty when they cannot be told.
std::string spaced_line_as_meant(std::string_view field) {
  const auto words = words_of(trimmed(field));
  // Needs a plain number first and at least one more word; otherwise no rewrite is offered.
  if (words.size() < 2 || !is_plain_number(words[0])) return {};
  const std::size_t options = trailing_options(words);
  // At least one text word must stay between the number and the options. For "3 O-1" the count is
  // 1 and 1 + 1 >= 2, so the result is empty. For "3 Piano O-1" it is "3,Piano,O-1".
  if (options + 1 >= words.size()) return {};
  const std::vector<std::string_view> option_words(words.end() - static_cast<long>(options),
                                                   words.end());
  return comma_line(words[0], span(words, 1, words.size() - 1 - options), option_words, {});
}

// Where each value of a voice entry came from: the line that last set it,
// or 0.
struct Sources {
  // 0 means no line has set the value yet; text != 0 also marks the voice as set, which voices_set
  // and the override note rely on.
  int text = 0;
  int octave = 0;
  int volume = 0;
};

void put_entry_offset(std::string& out, std::string_view name, long value, int source,
                      int line_number) {
  out.append(", ").append(name).append(" ");
  put_offset(out, value);
  // "(from line N)" is shown only when an earlier line set this offset. A source of 0 means the
  // entry still holds the value it started with.
  if (source != 0 && source != line_number) {
    out.append(" (from line ");
    put_number(out, source);
    out.push_back(')');
  }
}

void put_skip_reason(std::string& out, const VoiceTableLine& line) {
  switch (line.skip) {
    case LineSkip::none:
      return;
    case LineSkip::no_fields:
      out.append(trimmed(line.text).empty() ? "skipped, empty" : "skipped, no fields");
      return;
    case LineSkip::one_field:
      out.append("skipped, fewer than two fields");
      return;
    case LineSkip::listed_number:
      out.append("skipped, no number from 1 to 128 in field 1");
      return;
  }
}

}  // namespace

VoiceTableListing list_voice_table_file(std::string_view file) {
  const std::vector<std::string_view> lines = voice_table_file_lines(file);
  VoiceTableListing listing;
  VoiceTable table{};
  // Indexed by listed_number - 1, the same index as the table entry.
  std::array<Sources, voice_table_size> sources{};
  int skipped = 0;
  int voices_set = 0;

  for (std::size_t index = 0; index < lines.size(); ++index) {
    const int line_number = static_cast<int>(index) + 1;
    const VoiceTableLine line = parse_voice_table_line(lines[index]);
    // `listed` is a reference into the vector; it stays valid because nothing else is added to the
    // vector during this iteration.
    ListedLine& listed = listing.lines.emplace_back();
    listed.line = lines[index];
    listed.skipped = line.skip != LineSkip::none;
    std::string& body = listed.listing;
    body.append("line ");
    put_number(body, line_number);
    body.append(": ");

    if (line.skip != LineSkip::none) {
      ++skipped;
      put_skip_reason(body, line);
      std::string_view shown = line.text;
      // A trailing CR is dropped before quoting, so lines with CR LF endings do not all show "\r".
      if (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
      if (!trimmed(shown).empty()) {
        body.append(": ");
        put_quoted(body, shown);
      }
      body.push_back('\n');
      // Only a one-field line whose trimmed field still contains a space gets this hint.
      if (line.skip == LineSkip::one_field && trimmed(line.fields[0]).find(' ') != std::string_view::npos) {
        body.append("  hint: spaces belong to the text; fields are separated by commas or TABs");
        const std::string meant = spaced_line_as_meant(line.fields[0]);
        if (!meant.empty()) body.append(": ").append(meant);
        body.push_back('\n');
      }
    } else {
      // A kept line's listed number is 1 to 128, so n is 0 to 127.
      const auto n = static_cast<std::size_t>(line.listed_number - 1);
      Sources& from = sources[n];
      // Copied before apply_voice_table_line so the override note can tell whether an earlier line
      // had already set this voice.
      const Sources before = from;
      // Only the first line for a voice counts it, so voices_set counts distinct voices.
      if (from.text == 0) ++voices_set;
      apply_voice_table_line(line, table);
      from.text = line_number;
      // An offset source moves only when this line names that offset; otherwise the earlier line
      // stays its source.
      if (line.octave_offset) from.octave = line_number;
      if (line.volume_offset) from.volume = line_number;

      const VoiceEntry& entry = table[n];
      body.append("voice ");
      put_number(body, line.listed_number);
      body.append(", text ");
      put_quoted(body, *entry.text);
      put_entry_offset(body, "octave", entry.octave_offset, from.octave, line_number);
      put_entry_offset(body, "volume", entry.volume_offset, from.volume, line_number);
      // Fields from the third on that option_kind does not recognise are listed as ignored; option
      // fields are not repeated here.
      for (std::size_t i = 2; i < line.fields.size(); ++i) {
        if (option_kind(line.fields[i]) != OptionKind::none) continue;
        body.append(", ignored ");
        put_quoted(body, line.fields[i]);
      }
      body.push_back('\n');

      // Field 1 such as "3 Piano" still gives voice 3, but the hint shows the whole field; a space
      // inside adds the note about separators.
      if (!is_plain_number(line.fields[0])) {
        body.append("  hint: only the number is read from field 1 ");
        put_quoted(body, line.fields[0]);
        if (trimmed(line.fields[0]).find(' ') != std::string_view::npos) {
          body.append("; fields are separated by commas or TABs, not spaces");
        }
        body.push_back('\n');
      }
      const auto words = words_of(line.fields[1]);
      const std::size_t options = trailing_options(words);
      // The text must end in options but not consist only of them. For "3,Piano O-1,V+2" the hint
      // rewrite is "3,Piano,O-1,V+2", with the further fields kept after the options.
      if (options > 0 && options < words.size()) {
        const std::vector<std::string_view> option_words(words.end() - static_cast<long>(options),
                                                         words.end());
        const std::vector<std::string_view> further(line.fields.begin() + 2, line.fields.end());
        body.append("  hint: the text ends in ");
        put_quoted(body, span(words, words.size() - options, words.size() - 1));
        body.append(", which looks like an option; options need a comma or a TAB before them: ");
        body.append(comma_line(trimmed(line.fields[0]), span(words, 0, words.size() - 1 - options),
                               option_words, further));
        body.push_back('\n');
      }
      // Every word of the text is option-like, for example "3,O-1", so no rewrite is offered, only
      // the warning.
      if (options > 0 && options == words.size()) {
        body.append("  hint: the text ");
        put_quoted(body, line.fields[1]);
        body.append(" looks like an option; the voice text comes first, in field 2\n");
      }
      if (before.text != 0) {
        body.append("  note: overrides line ");
        put_number(body, before.text);
        body.append(" for voice ");
        put_number(body, line.listed_number);
        body.append(" (the text, and the offsets this line names)\n");
      }
    }
    // A parsed text shorter than the raw line means the parse stopped at a zero byte.
    if (line.text.size() < lines[index].size()) {
      body.append("  note: the line ends at a zero byte; what follows it is not read\n");
    }
    // Every line of the part but its first is a hint or a note.
    listed.remarks = static_cast<int>(std::count(body.begin(), body.end(), '\n')) - 1;
  }

  std::string& out = listing.summary;
  out = "voice table file: ";
  put_number(out, static_cast<long>(lines.size()));
  // One line gives "1 line"; every other count, 0 included, gives "lines".
  out.append(lines.size() == 1 ? " line, " : " lines, ");
  put_number(out, skipped);
  out.append(" skipped, ");
  put_number(out, voices_set);
  out.append(voices_set == 1 ? " voice set\n" : " voices set\n");
  return listing;
}

std::string voice_table_listing(std::string_view file) {
  VoiceTableListing listing = list_voice_table_file(file);
  // The summary comes first and the line parts follow in file order; the summary is moved out
  // because the listing is dropped afterwards.
  std::string out = std::move(listing.summary);
  for (const ListedLine& line : listing.lines) out.append(line.listing);
  return out;
}

}  // namespace tonvert
