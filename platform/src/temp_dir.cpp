// The owner of a temporary directory: the same on every system.
#include "platform/temp_dir.hpp"

#include <utility>

namespace platform {

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

TempDir::~TempDir() {
    remove();
}

std::error_code TempDir::remove() {
    std::error_code error;
    if (!path_.empty()) {
        std::filesystem::remove_all(std::exchange(path_, {}), error);
    }
    return error;
}

}  // namespace platform
