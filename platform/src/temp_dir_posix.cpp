// Exclusive creation of randomly named private directories under the temporary directory.
#include "platform/temp_dir.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "temp_dir_name.hpp"

namespace platform {
namespace {

// The first of TEST_TMPDIR (a test engine's scratch space for this test), TMPDIR, TMP, TEMP and
// TEMPDIR that is set and not empty, else /tmp (an empty value means the system default, as
// mktemp has it); made absolute, so that nothing handed on (a tool's HOME) depends on the
// working directory.
std::filesystem::path temp_base() {
    for (const char* name : {"TEST_TMPDIR", "TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return std::filesystem::absolute(value);
        }
    }
    return "/tmp";
}

}  // namespace

std::filesystem::path create_unique_temp_dir(std::string_view prefix) {
    // A separator would place the directory outside the temporary directory.
    if (prefix.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "temporary directory prefix contains '/' or NUL");
    }
    const std::filesystem::path base = temp_base();
    for (int attempt = 0; attempt < max_temp_name_attempts; ++attempt) {
        std::filesystem::path candidate = base / (std::string(prefix) + random_temp_name_part());
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            return candidate;
        }
        const int error = errno;
        if (error != EEXIST) {
            throw std::system_error(error, std::generic_category(),
                                    "cannot create directory " + candidate.string());
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "too many temporary files exist");
}

}  // namespace platform
