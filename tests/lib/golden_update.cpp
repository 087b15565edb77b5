// Replacing a golden file never leaves it half written: the new bytes go to a temporary file
// beside it (on the same file system), which is renamed over it.
#include "golden_update.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <variant>

#include "decimal_i32.hpp"
#include "golden_settings.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"
#include "platform/temp_registry.hpp"
#include "runner/text.hpp"
#include "unicode_trim.hpp"
#include "whole_file.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

std::atomic<std::size_t> g_changed{0};

fs::path temporary_beside(const fs::path& path) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path temporary = path;
    temporary += fmt::format(".{:016x}.tmp", random());
    return temporary;
}

}  // namespace

bool recordable(const ToolRun& run) {
    if (!run.status) {
        return false;
    }
    const int code = *run.status;
#ifdef _WIN32
    if (static_cast<std::uint32_t>(code) >= 0xC0000000U) {
        return false;
    }
#endif
    return code != 126 && code != 127;
}

std::error_code update_golden_exitcode(const fs::path& path, const ToolRun& run) {
    if (!golden_settings().update || !recordable(run)) {
        return {};
    }
    auto content = read_file(path);
    if (const auto* text = std::get_if<std::string>(&content);
        text && runner::is_valid_utf8(*text)) {
        const auto parsed = parse_i32(trim_unicode(*text));
        if (const auto* value = std::get_if<std::int32_t>(&parsed);
            value && *value == run.exit_code()) {
            return {};
        }
    }
    return replace_golden_file(path, fmt::format("{}\n", run.exit_code()));
}

std::error_code update_golden_stdout(const fs::path& path, const ToolRun& run) {
    return update_golden_stdout(path, run, run.out.view(), MissingGolden::left_missing);
}

namespace {

std::error_code update_golden_stream(const fs::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing) {
    std::error_code exists_error;
    if (!golden_settings().update || !recordable(run) ||
        (missing == MissingGolden::left_missing && !fs::exists(path, exists_error))) {
        return {};
    }
    return replace_golden_file(path, bytes);
}

}  // namespace

std::error_code update_golden_stdout(const fs::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing) {
    return update_golden_stream(path, run, bytes, missing);
}

std::error_code update_golden_stderr(const fs::path& path, const ToolRun& run,
                                     std::string_view bytes, MissingGolden missing) {
    return update_golden_stream(path, run, bytes, missing);
}

std::error_code replace_golden_file(const fs::path& path, std::string_view bytes) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const bool exists = fs::exists(status);
    if (exists) {
        auto content = read_file(path);
        if (const auto* read_error = std::get_if<std::error_code>(&content)) {
            return *read_error;
        }
        if (std::get<std::string>(content) == bytes) {
            return {};
        }
    }
    const fs::path temporary = temporary_beside(path);
    {
        // Listed, so that a run that ends early takes it away.
        const platform::TempListing listing(temporary, "temporary golden file");
        if (const std::error_code write_error = write_file(temporary, bytes)) {
            fs::remove(temporary, error);
            return write_error;
        }
        if (exists) {
            fs::permissions(temporary, status.permissions(), fs::perm_options::replace, error);
        }
        std::error_code rename_error;
        fs::rename(temporary, path, rename_error);
        if (rename_error) {
            fs::remove(temporary, error);
            return rename_error;
        }
    }
    ++g_changed;
    platform::write_to_standard_error(
        fmt::format("golden update: wrote {}\n", platform::path_to_utf8(path)));
    return {};
}

std::size_t golden_files_changed() {
    return g_changed;
}

void print_update_summary() {
    const std::size_t changed = g_changed;
    platform::write_to_standard_error(
        fmt::format("golden update: {} golden file{} changed\n", changed, changed == 1 ? "" : "s"));
}

}  // namespace golden
