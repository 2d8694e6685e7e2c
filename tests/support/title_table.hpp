// The table of song titles and their file names that the program's tests,
// the Windows check and the page's check all read: tests/title_names.tsv.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tonvert::testing_support {

struct TitleRow {
  std::string title;                      // the title's bytes
  std::optional<std::string> cp932_name;  // with --title-encoding=cp932; none: by its bytes
  std::string page_name;                  // as the page saves it
  std::string what;
};

inline std::vector<TitleRow> title_table() {
  std::ifstream in(TONVERT_SOURCE_DIR "/tests/title_names.tsv", std::ios::binary);
  std::vector<TitleRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) {
      ADD_FAILURE() << "tests/title_names.tsv: not four fields: " << line;
      continue;
    }
    TitleRow row;
    std::istringstream hex(fields[0]);
    for (unsigned byte = 0; hex >> std::hex >> byte;) row.title += static_cast<char>(byte);
    if (fields[1] != "-") row.cp932_name = fields[1];
    row.page_name = fields[2];
    row.what = fields[3];
    rows.push_back(row);
  }
  return rows;
}

// "%02d": the song number of a file name.
inline std::string two_digits(int number) {
  std::string text(number < 10 ? 1 : 0, '0');
  return text.append(std::to_string(number));
}

}  // namespace tonvert::testing_support
