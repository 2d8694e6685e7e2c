#include "app/windows_environment.hpp"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/windows_links.hpp"

namespace tonvert {
namespace {

bool system_lead_byte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

// A path in the system's code page, as the wide text the W calls take.
std::wstring wide(const std::string& path) {
  if (path.empty()) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), text.data(), size);
  return text;
}

// UTF-8 text as the wide text the W calls take.
std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// Wide text in the system's code page, '?' for a character it lacks. No
// "best fit": a full-width solidus stays '?' and never looks like a '/'.
std::string system_code_page_text(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), bytes.data(),
                      size, nullptr, nullptr);
  return bytes;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The identity of an open disk file; none for a device, pipe or console.
std::optional<WindowsEnvironment::FileId> disk_file_id(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return WindowsEnvironment::FileId{
      information.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// The path of an open file, every link on the way followed ("\\?\C:\...").
std::optional<std::wstring> final_path(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleW(
        file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.assign(length, L'\0');  // the length asked for, the terminating NUL included
  }
  return std::nullopt;
}

// Where the symbolic link `name` leads, or none when it is no symbolic link.
std::optional<std::wstring> link_target(const std::wstring& name) {
  const Handle link(
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!link.valid()) return std::nullopt;
  std::vector<std::uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &size, nullptr)) {
    return std::nullopt;
  }
  const auto target =
      symbolic_link_target(std::span(data.data(), size), std::u16string(name.begin(), name.end()));
  if (!target) return std::nullopt;
  return std::wstring(target->begin(), target->end());
}

// Wine's ntdll names its version; the system's own does not.
bool running_under_wine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// Wine shows none of the Unix side's symbolic links that lead to no file: no
// call lists, opens or reads one, and a rename onto its name replaces the
// link. Making a directory never follows a link, so it tells a name that
// such a link holds (ERROR_ALREADY_EXISTS) from a free one, where the
// directory is removed at once.
bool held_by_hidden_link(const std::wstring& name) {
  if (CreateDirectoryW(name.c_str(), nullptr)) {
    RemoveDirectoryW(name.c_str());
    return false;
  }
  return GetLastError() == ERROR_ALREADY_EXISTS;
}

class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(HANDLE file, std::wstring temporary, std::wstring target, bool replaces)
      : file_(file), temporary_(std::move(temporary)), target_(std::move(target)), replaces_(replaces) {}
  ~WindowsOutputFile() override {
    if (!committed_) {
      if (file_.valid()) file_.close();
      DeleteFileW(temporary_.c_str());
    }
  }

  bool write(std::string_view bytes) override {
    while (!failed_ && !bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD wrote = 0;
      failed_ = !WriteFile(file_.get(), bytes.data(), chunk, &wrote, nullptr) || wrote == 0;
      bytes.remove_prefix(wrote);
    }
    return !failed_;
  }

  bool commit() override {
    if (failed_ || committed_) return false;
    failed_ = !file_.close() || !SetFileAttributesW(temporary_.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!failed_) {
      // ReplaceFileW gives the new file the replaced one's attributes and
      // security; where it cannot be used, a move replaces the file.
      const bool replaced =
          replaces_ && ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      failed_ = !replaced &&
                !MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    committed_ = !failed_;
    return committed_;
  }

 private:
  Handle file_;
  std::wstring temporary_;
  std::wstring target_;
  bool replaces_;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace

WindowsEnvironment::WindowsEnvironment() : platform_(windows_platform(&system_lead_byte)) {}

ReadResult WindowsEnvironment::read_file(const std::string& path) {
  const Handle file(CreateFileW(wide(path).c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return {ReadStatus::cannot_open, {}};
  const auto id = disk_file_id(file.get());
  LARGE_INTEGER size{};
  if (!id || !GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
    return {ReadStatus::cannot_open, {}};
  }
  inputs_.push_back(*id);
  FileBytes bytes(static_cast<std::size_t>(size.QuadPart));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done, chunk, &got, nullptr)) {
      return {ReadStatus::cannot_read, {}};
    }
    if (got == 0) break;  // the file shrank since its size was taken
    done += got;
  }
  bytes.resize(done);
  return {ReadStatus::read, std::move(bytes)};
}

void WindowsEnvironment::make_directory(const std::string& path) {
  CreateDirectoryW(wide(path).c_str(), nullptr);
}

std::unique_ptr<OutputFile> WindowsEnvironment::open_output(const std::string& path) {
  return open_wide_output(wide(path));
}

std::unique_ptr<OutputFile> WindowsEnvironment::open_unicode_output(const std::string& directory,
                                                                    std::string_view name) {
  std::wstring path = wide(directory);
  if (!path.empty()) path += L'\\';
  return open_wide_output(path + wide_from_utf8(name));
}

std::string WindowsEnvironment::unicode_output_path(const std::string& directory, std::string_view name) const {
  std::string path = directory;
  if (!path.empty()) path += '\\';
  return path + system_code_page_text(wide_from_utf8(name));
}

std::unique_ptr<OutputFile> WindowsEnvironment::open_wide_output(const std::wstring& name) {
  const auto target = output_target(name);
  if (!target) return nullptr;

  const std::size_t end = target->path.find_last_of(L"\\/");
  const std::wstring directory = end == std::wstring::npos ? L"" : target->path.substr(0, end + 1);
  const std::wstring process = std::to_wstring(GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temporary =
        directory + L".tonvert-" + process + L"-" + std::to_wstring(++temporaries_made_) + L".tmp";
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<WindowsOutputFile>(file, temporary, target->path, target->exists);
  }
  return nullptr;
}

std::optional<WindowsEnvironment::OutputTarget> WindowsEnvironment::output_target(
    std::wstring name) const {
  for (int hops = 0; hops < 40; ++hops) {
    // The name itself: a symbolic link is not followed here.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      // A missing directory, a loop of links or a name the system refuses
      // is no file that could be made.
      if (GetLastError() != ERROR_FILE_NOT_FOUND) return std::nullopt;
      if (running_under_wine() && held_by_hidden_link(name)) return std::nullopt;
      return OutputTarget{name, false};
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    // Opened for writing without emptying it, links followed: a read-only
    // file, a device or one of the run's inputs is refused here.
    const Handle check(CreateFileW(name.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (check.valid()) {
      const auto id = disk_file_id(check.get());
      if (!id || std::find(inputs_.begin(), inputs_.end(), *id) != inputs_.end()) {
        return std::nullopt;
      }
      // The file itself is replaced, never a link that leads to it.
      if (const auto path = final_path(check.get())) return OutputTarget{*path, true};
      if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::nullopt;
      return OutputTarget{name, true};
    }
    const DWORD error = GetLastError();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
      return std::nullopt;
    }
    // A link to a file that does not exist yet: the file is made where the
    // link leads, if it can be.
    auto next = link_target(name);
    if (!next) return std::nullopt;
    name = std::move(*next);
  }
  return std::nullopt;
}

void WindowsEnvironment::print(std::string_view text) {
  if (!console_failed_ && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    console_failed_ = true;
  }
}

bool WindowsEnvironment::flush_console() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) console_failed_ = true;
  return !console_failed_;
}

void WindowsEnvironment::report_console_failure() {
  std::fputs("tonvert: cannot write to standard output\n", stderr);
}

}  // namespace tonvert
