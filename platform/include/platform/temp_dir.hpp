// Uniquely named, owner-only directories in the system's temporary directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/temp_registry.hpp"

namespace platform {

// Creates `<tmp>/<prefix><six random letters or digits>` exclusively with mode 0700, drawing a
// new name on collision up to 65,536 times. Throws std::system_error ("too many temporary files
// exist" after the last collision).
std::filesystem::path create_unique_temp_dir(std::string_view prefix);

// Owns a directory and removes it with everything in it when the owner lets go of it. While
// owned, the directory is on the process's list of temporary paths, so that an early end of the
// process removes it even when its owner never gets to.
class TempDir {
  public:
    // A new directory from create_unique_temp_dir; `what` names it in warnings about it.
    // Once the process is ending (refuse_new_temp_paths), throws std::system_error instead.
    static TempDir create(std::string_view prefix, std::string what = "temporary directory");

    TempDir() = default;
    explicit TempDir(std::filesystem::path path, std::string what = "temporary directory")
        : path_(std::move(path)), listing_(path_, std::move(what)) {}
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

    // Removes the tree now; afterwards this owns nothing. The error of a removal that failed;
    // none when an early end has claimed the directory (it removes it and reports itself), nor
    // when no descriptor was free: the directory then stays listed and goes with
    // remove_deferred_temp_paths.
    std::error_code remove();

    // Lets the directory outlive this owner, off the process's list: for one kept on purpose for
    // a person to look into. Nothing, and the directory stays listed, once an early end has
    // claimed it (it is being removed) or the process is ending; else its path.
    std::optional<std::filesystem::path> keep();

  private:
    TempDir(std::filesystem::path path, TempListing listing)
        : path_(std::move(path)), listing_(std::move(listing)) {}

    std::filesystem::path path_;
    TempListing listing_;
};

}  // namespace platform
