// Exclusive creation of randomly named private directories under the temporary directory.
#include "platform/temp_dir.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

namespace platform {
namespace {

constexpr std::string_view name_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int name_length = 6;
constexpr int max_attempts = 65536;

std::mt19937_64& name_generator() {
    // Seeded from one 64-bit value: a seed sequence costs every new thread far more, and a
    // taken name is retried anyway.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return std::mt19937_64(std::uint64_t{device()} << 32U | device());
    }()};
    return generator;
}

// The first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty, else /tmp (an empty value
// means the system default, as mktemp has it); made absolute, so that nothing handed on (a tool's
// HOME) depends on the working directory.
std::filesystem::path temp_base() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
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
    auto& generator = name_generator();
    std::uniform_int_distribution<std::size_t> pick(0, name_alphabet.size() - 1);
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < name_length; ++i) {
            name += name_alphabet[pick(generator)];
        }
        std::filesystem::path candidate = base / name;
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
