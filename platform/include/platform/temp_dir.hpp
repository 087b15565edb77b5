// Uniquely named, owner-only directories in the system's temporary directory.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Creates `<tmp>/<prefix><six random letters or digits>` exclusively with mode 0700, drawing a
// new name on collision up to 65,536 times. Throws std::system_error ("too many temporary files
// exist" after the last collision).
std::filesystem::path create_unique_temp_dir(std::string_view prefix);

}  // namespace platform
