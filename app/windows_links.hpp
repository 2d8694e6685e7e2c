// Symbolic links of the Windows file system, read from their reparse data
// (FSCTL_GET_REPARSE_POINT). Kept apart from the Windows environment so that
// the rules are tested on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tonvert {

// The path that a symbolic link whose reparse data is `reparse_data` leads
// to, as the Windows calls take it: an absolute target ("\??\C:\a\b") as a
// plain path ("C:\a\b", UNC targets as "\\server\share\..."), a relative one
// joined to the directory of `link_path`. None for reparse data that is no
// symbolic link (a junction leads to a directory, other reparse points lead
// nowhere else) or that does not hold what it declares.
std::optional<std::u16string> symbolic_link_target(std::span<const std::uint8_t> reparse_data,
                                                   const std::u16string& link_path);

}  // namespace tonvert
