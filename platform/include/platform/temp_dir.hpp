// Uniquely named, owner-only directories in the system's temporary directory.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace platform {

// Creates `<tmp>/<prefix><six random letters or digits>` exclusively with mode 0700, drawing a
// new name on collision up to 65,536 times. Throws std::system_error ("too many temporary files
// exist" after the last collision).
std::filesystem::path create_unique_temp_dir(std::string_view prefix);

// Owns a directory and removes it with everything in it when the owner lets go of it.
class TempDir {
  public:
    // A new directory from create_unique_temp_dir.
    static TempDir create(std::string_view prefix) {
        return TempDir(create_unique_temp_dir(prefix));
    }

    TempDir() = default;
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

    // Removes the tree now; afterwards this owns nothing. The error of a removal that failed.
    std::error_code remove();

  private:
    std::filesystem::path path_;
};

}  // namespace platform
