/*
 * Derives the run's paths from the command-line arguments and builds song file names that cannot
 * leave the output directory. Path splitting goes through Platform: directory_ends lists the
 * separators. When is_lead_byte is set, last_directory_end and song_file_name step over the second
 * byte of a double-byte character, so that byte is never taken as a separator. text_song_file_name
 * calls song_file_name with the lead-byte test turned off, for UTF-8 text.
 */
#include "app/file_names.hpp"

#include <charconv>

namespace tonvert {
namespace {

// Where the extension begins: the last '.' of the last path component.
std::optional<std::size_t> extension_start(std::string_view path, const Platform& platform) {
  const std::size_t end = path.find_last_of(platform.directory_ends);
  const std::size_t name = end == std::string_view::npos ? 0 : end + 1;
  const std::size_t dot = path.find_last_of('.');
  // A dot in a directory name is not an extension: in "dir.x/song" the dot at 3 comes before the
  // name start at 6, so there is none.
  if (dot == std::string_view::npos || dot < name) return std::nullopt;
  return dot;
}

}  // namespace

RunPaths derive_paths(std::string_view argument1, std::optional<std::string_view> argument2,
                      const Platform& platform) {
  RunPaths paths;
  paths.music_file = argument1;
  const auto dot = extension_start(argument1, platform);
  // "songs/AAA" gives the music file "songs/AAA.msc" and the base "songs/AAA"; "AAA.msc" gives the
  // base "AAA".
  if (!dot) paths.music_file += ".msc";
  const std::string base(argument1.substr(0, dot.value_or(argument1.size())));
  paths.voice_bank = base + ".vce";
  paths.voice_table_file = base + ".vct";
  // Without a second argument the output directory is the base path, so "AAA.msc" writes into
  // "AAA".
  paths.output_directory = argument2 ? std::string(*argument2) : base;
  return paths;
}

std::size_t last_directory_end(std::string_view path, const Platform& platform) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // A lead byte in the last position has no second byte, so it is checked as a separator like
    // any other byte.
    if (platform.is_lead_byte && platform.is_lead_byte(static_cast<unsigned char>(path[i])) &&
        i + 1 < path.size()) {
      ++i;
    } else if (platform.directory_ends.find(path[i]) != std::string_view::npos) {
      last = i;
    }
  }
  return last;
}

std::string mml_file_name(int song_number, std::string_view title, const Platform& platform) {
  return song_file_name(song_number, title, ".mml", platform);
}

std::string song_file_name(int song_number, std::string_view title, std::string_view extension,
                           const Platform& platform) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, song_number).ptr;
  std::string name;
  // 0 to 9 get a leading zero as %02d would, so 7 gives "07 "; negative numbers and numbers from
  // 10 up are written as they are.
  if (song_number >= 0 && song_number < 10) name += '0';
  name.append(digits, end);
  name += ' ';
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto byte = static_cast<unsigned char>(title[i]);
    if (platform.is_lead_byte && platform.is_lead_byte(byte) && i + 1 < title.size()) {
      // Both bytes of the character are copied, so a second byte equal to a separator is kept
      // rather than turned into '_'.
      name += title.substr(i, 2);
      ++i;
    } else {
      name += platform.directory_ends.find(title[i]) == std::string_view::npos ? title[i] : '_';
    }
  }
  name += extension;
  return name;
}

std::string text_song_file_name(int song_number, std::string_view text, std::string_view extension,
                                const Platform& platform) {
  Platform text_platform = platform;
  text_platform.is_lead_byte = nullptr;
  return song_file_name(song_number, text, extension, text_platform);
}

std::string path_in(const std::string& directory, const std::string& file_name,
                    const Platform& platform) {
  if (directory.empty()) return file_name;
  return directory + platform.separator + file_name;
}

}  // namespace tonvert
