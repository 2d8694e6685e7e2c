// The files of each song in the output directory: "NN Title.mml" and, with
// --midi, "NN Title.mid". With a title decoder (--title-encoding), a title
// that decodes names them by its text; one that does not, by its bytes, as
// without a decoder.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/environment.hpp"
#include "app/title_decoder.hpp"

namespace tonvert {

class SongFiles {
 public:
  // `titles` may be none; both outlive this.
  SongFiles(Environment& environment, std::string directory, TitleDecoder* titles)
      : environment_(environment), directory_(std::move(directory)), titles_(titles) {}

  struct Output {
    std::string path;                  // as messages name the file
    std::unique_ptr<OutputFile> file;  // none where open_output refuses it
  };

  // The song's file with `extension` (".mml"), opened for writing.
  Output open(int song_number, std::string_view title, std::string_view extension);

 private:
  Environment& environment_;
  std::string directory_;
  TitleDecoder* titles_;
};

}  // namespace tonvert
