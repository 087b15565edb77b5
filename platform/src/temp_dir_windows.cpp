// Exclusive creation of randomly named directories under the Windows temporary directory.
#include <windows.h>

#include <random>
#include <string>
#include <system_error>

#include "platform/temp_dir.hpp"
#include "windows_text.hpp"

namespace platform {
namespace {

constexpr std::string_view name_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int name_length = 6;
constexpr int max_attempts = 65536;

std::mt19937_64& name_generator() {
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    return generator;
}

}  // namespace

// The directory gets the default security of the temporary directory, which lies in the user's
// own profile and is the user's alone.
std::filesystem::path create_unique_temp_dir(std::string_view prefix) {
    // A separator or a drive colon would place the directory elsewhere.
    if (prefix.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "temporary directory prefix contains '/', '\\', ':' or NUL");
    }
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::wstring wide_prefix = windows::widen(prefix);
    auto& generator = name_generator();
    std::uniform_int_distribution<std::size_t> pick(0, name_alphabet.size() - 1);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::wstring name = wide_prefix;
        for (int i = 0; i < name_length; ++i) {
            name += static_cast<wchar_t>(name_alphabet[pick(generator)]);
        }
        std::filesystem::path candidate = base / name;
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            return candidate;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            throw std::system_error(
                windows::error_from_windows(error),
                "cannot create directory " + windows::narrow(candidate.native()));
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "too many temporary files exist");
}

}  // namespace platform
