// Renaming over a device node would replace the device with a plain file, and renaming over a
// link would leave its target stale: only regular files (and new names) are replaced.
#include "core/output_path.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "runner/assert.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// As the system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;
// How long a named pipe may wait for its reader when the run starts; past it the run stops with
// an error rather than wait for ever.
constexpr std::chrono::seconds kReaderWait{2};

}  // namespace

OutputPathError::OutputPathError(std::error_code code, std::string subject, std::string action)
    : std::system_error(code, subject + ": " + action),
      subject_(std::move(subject)),
      action_(std::move(action)) {}

std::string OutputPathError::describe() const {
    return fmt::format("{}: {}: {}", subject_, action_, describe_system_error(code()));
}

namespace {

// Fixed when the run starts: a test that changes the working directory must not move the
// run's outputs.
fs::path absolute_name(const fs::path& name) {
    std::error_code error;
    fs::path whole = fs::absolute(name, error);
    return error ? name : whole;
}

}  // namespace

OutputPath::OutputPath(const fs::path& name, std::string subject)
    : subject_(std::move(subject)), target_(absolute_name(name)) {
    for (int links = 0;; ++links) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target_, error);
        if (error && status.type() != fs::file_type::not_found) {
            fail("cannot look at " + platform::path_to_utf8(target_), error);
        }
        if (status.type() != fs::file_type::symlink) {
            exists_ = fs::exists(status);
            directory_ = status.type() == fs::file_type::directory;
            special_ = exists_ && status.type() != fs::file_type::regular && !directory_;
            return;
        }
        if (links == kMaxLinks) {
            fail("cannot follow its links", ELOOP);
        }
        const fs::path next = fs::read_symlink(target_, error);
        if (error) {
            fail("cannot read the link " + platform::path_to_utf8(target_), error);
        }
        target_ = next.is_absolute() ? next : target_.parent_path() / next;
    }
}

void OutputPath::refuse_directory() const {
    if (directory_) {
        fail("cannot replace the directory " + platform::path_to_utf8(target_), EISDIR);
    }
}

void OutputPath::create_parents() const {
    const fs::path parent = target_.parent_path();
    if (parent.empty()) {
        return;
    }
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) {
        fail("cannot create the directory " + platform::path_to_utf8(parent), error);
    }
}

std::FILE* OutputPath::create_beside(fs::path& created) const {
    std::random_device entropy;
    std::mt19937_64 draw((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fs::path candidate = target_;
        candidate += fmt::format(".{:016x}.tmp", draw());
        errno = 0;
        if (std::FILE* file = platform::open_file(candidate, "wbxe")) {
            created = std::move(candidate);
            return file;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fail("cannot create a file beside " + platform::path_to_utf8(target_), errno);
}

std::FILE* OutputPath::open_in_place() const {
    errno = 0;
    std::FILE* file = platform::open_special_for_writing(target_, kReaderWait);
    if (file == nullptr) {
        const int error = errno;
        fail("cannot open " + platform::path_to_utf8(target_) +
                 (error == ENXIO ? " (a pipe that nothing reads)" : ""),
             error);
    }
    return file;
}

void OutputPath::replace_with(const fs::path& file) const {
    std::error_code error;
    fs::rename(file, target_, error);
    if (error) {
        std::error_code ignored;
        fs::remove(file, ignored);
        fail("cannot replace " + platform::path_to_utf8(target_), error);
    }
}

void OutputPath::fail(std::string action, int error) const {
    fail(std::move(action), std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

void OutputPath::fail(std::string action, std::error_code error) const {
    throw OutputPathError(error, subject_, std::move(action));
}

std::string variable_subject(std::string_view variable, const fs::path& value) {
    return fmt::format("{}={}", variable, platform::path_to_utf8(value));
}

}  // namespace runner
