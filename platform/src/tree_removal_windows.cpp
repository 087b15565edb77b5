// Windows opens no descriptor per level that could run out; the library's removal serves, with a
// tree that is already gone counted as removed.
#include <chrono>
#include <thread>

#include "platform/tree_removal.hpp"

namespace platform {
namespace {

// Two removers of one tree (its owner and an early end) meet each other's files in the state
// "delete pending", which Windows reports as access denied until the other remover's handle is
// closed, a moment later; a directory emptied by the other one may still list them meanwhile.
constexpr int kAttempts = 50;
constexpr std::chrono::milliseconds kPause{10};

bool transient(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::directory_not_empty ||
           error == std::errc::device_or_resource_busy;
}

std::error_code remove_once(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    if (error == std::errc::no_such_file_or_directory) {
        return {};
    }
    return error;
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) {
    std::error_code error = remove_once(path);
    for (int attempt = 1; transient(error) && attempt < kAttempts; ++attempt) {
        std::this_thread::sleep_for(kPause);
        error = remove_once(path);
    }
    return error;
}

}  // namespace platform
