// Whole-file reads and writes through the C library, so that a failure keeps its OS error code;
// "e" opens close-on-exec, so no tool started meanwhile by another test inherits the file.
#include "whole_file.hpp"

#include <cerrno>
#include <cstdio>

#include "platform/file.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// The C library's error numbers are of the generic category: on Windows the system category
// holds the system's own codes, under which the same number means something else.
std::error_code last_os_error() {
    return {errno, std::generic_category()};
}

}  // namespace

std::error_code write_file(const fs::path& path, std::string_view bytes) {
    errno = 0;
    std::FILE* file = platform::open_file(path, "wbe");
    if (file == nullptr) {
        return last_os_error();
    }
    std::error_code error;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        error = last_os_error();
    }
    if (std::fclose(file) != 0 && !error) {
        error = last_os_error();
    }
    return error;
}

std::variant<std::string, std::error_code> read_file(const fs::path& path) {
    errno = 0;
    std::FILE* file = platform::open_file(path, "rbe");
    if (file == nullptr) {
        return last_os_error();
    }
    // Unbuffered, straight into the string: a thousand scenario files are read at each start.
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::string content;
    constexpr std::size_t kChunk = 8192;
    for (;;) {
        const std::size_t size = content.size();
        content.resize(size + kChunk);
        const std::size_t n = std::fread(content.data() + size, 1, kChunk, file);
        content.resize(size + n);
        if (n < kChunk) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    const std::error_code error = failed ? last_os_error() : std::error_code{};
    std::fclose(file);
    if (failed) {
        return error;
    }
    return content;
}

std::error_code create_directories_inside(const fs::path& base, const fs::path& relative) {
    fs::path dir = base;
    for (const fs::path& part : relative) {
        dir /= part;
        std::error_code error;
        fs::create_directory(dir, error);
        if (error) {
            return error;
        }
    }
    return {};
}

}  // namespace golden
