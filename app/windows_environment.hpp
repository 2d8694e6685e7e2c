// The Windows file system and console: paths in the system's code page (the
// names of decoded titles in Unicode), '\' as the separator, and standard output as a text stream that writes every
// "\n" as CR LF.
//
// Inputs that are not disk files are refused at once. An output name that is
// a symbolic link is followed to the file it leads to. Every output goes to a
// hidden temporary file beside that file (".tonvert-<pid>-<n>.tmp"), which
// replaces it once it is complete (ReplaceFileW keeps the replaced file's
// attributes; a new file is moved into place with MoveFileExW).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.hpp"

namespace tonvert {

class WindowsEnvironment final : public Environment {
 public:
  WindowsEnvironment();

  const Platform& platform() const override { return platform_; }
  ReadResult read_file(const std::string& path) override;
  void make_directory(const std::string& path) override;
  std::unique_ptr<OutputFile> open_output(const std::string& path) override;
  // The name, decoded from its code page, is opened as Unicode; messages
  // show it in the system's code page, '?' for what that lacks.
  std::unique_ptr<OutputFile> open_unicode_output(const std::string& directory,
                                                  std::string_view name) override;
  std::string unicode_output_path(const std::string& directory, std::string_view name) const override;
  std::unique_ptr<TitleDecoder> title_decoder(std::string_view encoding) override {
    return system_title_decoder(encoding);
  }
  void print(std::string_view text) override;
  bool flush_console() override;
  void report_console_failure() override;

  // A file's identity: the volume's serial number and the file index.
  struct FileId {
    std::uint32_t volume;
    std::uint64_t index;
    bool operator==(const FileId&) const = default;
  };

 private:
  // The file that a write to a name lands on, symbolic links followed.
  struct OutputTarget {
    std::wstring path;
    bool exists;
  };
  // None where a plain open for writing would fail, or where the file would
  // replace one of the run's inputs.
  std::optional<OutputTarget> output_target(std::wstring name) const;
  std::unique_ptr<OutputFile> open_wide_output(const std::wstring& name);

  Platform platform_;
  std::vector<FileId> inputs_;  // files read, which no output may replace
  unsigned temporaries_made_ = 0;
  bool console_failed_ = false;
};

}  // namespace tonvert
