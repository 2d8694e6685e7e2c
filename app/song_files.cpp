/*
 * Picks a song file's name and opens it through the environment: by the decoded title's text, with
 * the Unicode output calls, when a decoder is set and the title decodes; by the title's bytes
 * otherwise.
 */
#include "app/song_files.hpp"

#include "app/file_names.hpp"

namespace tonvert {

SongFiles::Output SongFiles::open(int song_number, std::string_view title, std::string_view extension) {
  const Platform& platform = environment_.platform();
  if (titles_ != nullptr) {
    // A title that does not decode falls through to the byte-named path below, just as if no
    // decoder were set.
    if (const auto text = titles_->decode(title)) {
      const std::string name = text_song_file_name(song_number, *text, extension, platform);
      return {environment_.unicode_output_path(directory_, name),
              environment_.open_unicode_output(directory_, name)};
    }
  }
  std::string path = path_in(directory_, song_file_name(song_number, title, extension, platform), platform);
  auto file = environment_.open_output(path);
  return {std::move(path), std::move(file)};
}

}  // namespace tonvert
