// Renaming over a device node would replace the device with a plain file, and renaming over a
// link would leave its target stale: only regular files (and new names) are replaced.
#include "core/output_path.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/file.hpp"
#include "runner/assert.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;

// As the system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;

}  // namespace

OutputPathError::OutputPathError(std::error_code code, std::string subject, std::string action)
    : std::system_error(code, subject + ": " + action),
      subject_(std::move(subject)),
      action_(std::move(action)) {}

std::string OutputPathError::describe() const {
    return fmt::format("{}: {}: {}", subject_, action_, describe_system_error(code()));
}

OutputPath::OutputPath(const fs::path& name, std::string subject)
    : subject_(std::move(subject)), target_(name) {
    for (int links = 0;; ++links) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(target_, error);
        if (error && status.type() != fs::file_type::not_found) {
            fail("cannot look at " + target_.string(), error);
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
            fail("cannot read the link " + target_.string(), error);
        }
        target_ = next.is_absolute() ? next : target_.parent_path() / next;
    }
}

void OutputPath::refuse_directory() const {
    if (directory_) {
        fail("cannot replace the directory " + target_.string(), EISDIR);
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
        fail("cannot create the directory " + parent.string(), error);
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
    fail("cannot create a file beside " + target_.string(), errno);
}

std::FILE* OutputPath::open_in_place() const {
    errno = 0;
    std::FILE* file = platform::open_file(target_, "wbe");
    if (file == nullptr) {
        fail("cannot open " + target_.string(), errno);
    }
    return file;
}

void OutputPath::replace_with(const fs::path& file) const {
    std::error_code error;
    fs::rename(file, target_, error);
    if (error) {
        std::error_code ignored;
        fs::remove(file, ignored);
        fail("cannot replace " + target_.string(), error);
    }
}

void OutputPath::fail(std::string action, int error) const {
    fail(std::move(action), std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

void OutputPath::fail(std::string action, std::error_code error) const {
    throw OutputPathError(error, subject_, std::move(action));
}

std::string variable_subject(std::string_view variable, const fs::path& value) {
    return fmt::format("{}={}", variable, value.string());
}

}  // namespace runner
