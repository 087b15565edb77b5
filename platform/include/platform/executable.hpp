// Where the running program's own executable is, so that an installed program can find the
// files installed beside it.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The absolute path of the running executable with symbolic links resolved, or nothing when
// the system cannot tell.
std::optional<std::filesystem::path> current_executable();

}  // namespace platform
