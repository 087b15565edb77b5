// A directory is read in file name order, so that the faults of several files come out the same
// way on every system and every run.
#include "scenario/scenario_set.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>

#include "platform/path_text.hpp"
#include "platform/thread.hpp"
#include "whole_file.hpp"

namespace golden::scenario {
namespace {

namespace fs = std::filesystem;

std::string shown(const fs::path& path) {
    return platform::path_to_utf8(path);
}

// "GOLDEN_SCENARIOS is `x`: the directory /abs/x does not exist."
LoadError dir_error(const ScenarioDir& where, std::string_view what) {
    // Only a chosen directory names the variable and its value; the default one leaves the subject
    // empty, and the message starts at "the scenario directory".
    const std::string subject =
        where.chosen_as ? fmt::format("{} is `{}`: ", kScenariosVariable, *where.chosen_as)
                        : std::string();
    // No file and no position: the fault lies with the directory as a whole.
    return {{},
            std::nullopt,
            fmt::format("{}the scenario directory {} {}.", subject, shown(where.dir), what)};
}

// Calls `work` once for each index below `count`, on a few threads when there are many: the files
// are independent, and a start with a thousand of them should not wait for each in turn.
void for_each_index(std::size_t count, const std::function<void(std::size_t)>& work) {
    constexpr std::size_t kFilesPerThread = 64;
    constexpr unsigned kMostThreads = 8;
    const unsigned processors = std::max(platform::logical_processors(), 1U);
    // The calling thread works too, hence the minus 1, which the floor of one processor keeps from
    // wrapping. With 16 processors, 200 files give min(7, 3) = 3 helpers, and 63 files give none.
    const std::size_t helpers =
        std::min<std::size_t>({std::min(processors, kMostThreads) - 1, count / kFilesPerThread});
    std::atomic<std::size_t> next{0};
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto take_work = [&] {
        try {
            // The atomic increment hands each index to one thread alone.
            for (std::size_t index = next++; index < count; index = next++) {
                work(index);
            }
        } catch (...) {
            // Kept rather than thrown on, so that the joins below are still reached. Moving `next`
            // to the end stops the other threads after the index they are on; if several fail, the
            // last one stored is rethrown.
            const std::lock_guard lock(failure_mutex);
            failure = std::current_exception();
            next = count;
        }
    };
    std::vector<platform::NamedThread> threads;
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            threads.push_back(
                platform::NamedThread::start("scenario files", 256 * 1024, take_work));
        } catch (const std::system_error&) {
            break;  // fewer helpers: this thread does their share
        }
    }
    take_work();
    // The threads use this function's locals by reference, so they must end before it does; after
    // the joins `failure` can be read without the lock.
    for (platform::NamedThread& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace

ScenarioDir scenario_dir(const EnvLookup& env, const fs::path& current_dir,
                         const fs::path& default_dir) {
    const std::optional<std::string> value = env(kScenariosVariable);
    if (!value || value->empty()) {
        return {default_dir, std::nullopt};
    }
    const fs::path chosen = platform::path_from_utf8(*value);
    // Purely textual, so the directory need not exist yet: `../live` against /repo/build becomes
    // /repo/live.
    return {(chosen.is_absolute() ? chosen : current_dir / chosen).lexically_normal(), *value};
}

std::string report_path(const fs::path& file, const fs::path& project_root) {
    const fs::path relative =
        file.lexically_normal().lexically_relative(project_root.lexically_normal());
    // /repo/tests/a.toml under /repo gives tests/a.toml. A file outside begins with `..`, and one
    // on another Windows drive gives an empty path; both fall through to the full path. The root
    // itself gives `.`.
    if (!relative.empty() && *relative.begin() != "..") {
        std::string text = platform::path_to_utf8(relative);
        std::replace(text.begin(), text.end(), '\\', '/');
        return text;
    }
    return shown(file);
}

LoadedScenarios load_scenarios(const ScenarioDir& where, const fs::path& project_root) {
    LoadedScenarios loaded;
    std::error_code error;
    const fs::file_status status = fs::status(where.dir, error);
    // A missing path can set `error` as well, so not_found is tested before it; otherwise an
    // absent default directory would count as unreadable.
    if (!where.chosen_as && (status.type() == fs::file_type::not_found)) {
        return loaded;
    }
    if (status.type() == fs::file_type::not_found) {
        loaded.errors.push_back(dir_error(where, "does not exist"));
        return loaded;
    }
    if (error) {
        loaded.errors.push_back(
            dir_error(where, fmt::format("cannot be read: {}", error.message())));
        return loaded;
    }
    if (!fs::is_directory(status)) {
        loaded.errors.push_back(dir_error(where, "is not a directory"));
        return loaded;
    }
    // By file name: the directory is the same for all of them.
    std::vector<fs::path::string_type> files;
    fs::directory_iterator entries(where.dir, error);
    for (const fs::directory_iterator end; !error && entries != end; entries.increment(error)) {
        const fs::path& path = entries->path();
        std::error_code type_error;
        // An entry whose type cannot be told is skipped; its own error code keeps that from ending
        // the listing.
        if (path.extension() == kScenarioExtension && entries->is_regular_file(type_error)) {
            files.push_back(path.filename().native());
        }
    }
    // A listing that broke off is refused whole, as the files not reached would otherwise go
    // missing unnoticed.
    if (error) {
        loaded.errors.push_back(
            dir_error(where, fmt::format("cannot be read: {}", error.message())));
        return loaded;
    }
    if (files.empty() && where.chosen_as) {
        loaded.errors.push_back(
            dir_error(where, fmt::format("holds no scenario file (*{})", kScenarioExtension)));
        return loaded;
    }
    std::sort(files.begin(), files.end());
    const fs::path dir = where.dir.lexically_normal();
    // Inside the project, a file's report path is its directory's and its name.
    const std::string dir_path = report_path(dir, project_root);
    // report_path falls back to the full path only outside the project, so a different text means
    // inside.
    const bool inside = dir_path != shown(dir);
    // One slot per file, sized before any thread starts: each call writes only its own slot, which
    // needs no lock and keeps the file name order whichever thread finishes first.
    std::vector<ParsedScenario> parsed(files.size());
    for_each_index(files.size(), [&](std::size_t index) {
        const fs::path name(files[index]);
        const fs::path absolute = dir / name;
        // In the project root itself the name stands alone, `fork.toml` and not `./fork.toml`.
        const std::string source_path = !inside ? shown(absolute)
                                        : dir_path == "."
                                            ? platform::path_to_utf8(name)
                                            : dir_path + "/" + platform::path_to_utf8(name);
        auto content = read_file(absolute);
        // An unreadable file is a fault of its own; the others are still parsed.
        if (const auto* read_error = std::get_if<std::error_code>(&content)) {
            parsed[index].errors.push_back(
                {source_path, std::nullopt,
                 fmt::format("cannot be read: {}", read_error->message())});
            return;
        }
        parsed[index] = parse_scenario(std::get<std::string>(content), absolute, source_path);
        if (parsed[index].scenario) {
            parsed[index].scenario->located_file = shown(absolute);
        }
    });
    loaded.scenarios.reserve(files.size());
    for (ParsedScenario& file : parsed) {
        // Scenarios that parsed are returned even beside errors, so a caller has to look at
        // `errors` first, as program_registry does.
        loaded.errors.insert(loaded.errors.end(), std::make_move_iterator(file.errors.begin()),
                             std::make_move_iterator(file.errors.end()));
        if (file.scenario) {
            loaded.scenarios.push_back(std::move(*file.scenario));
        }
    }
    return loaded;
}

}  // namespace golden::scenario
