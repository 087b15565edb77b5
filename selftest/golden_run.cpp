// Runs the golden_live program as a child inside a private scratch directory and reads the
// failure messages back out of its pretty report.
#include "golden_run.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/temp_dir.hpp"

namespace golden {

namespace fs = std::filesystem;

// Canonical, so that paths the tool reports (its working directory) compare as text.
ScratchDir::ScratchDir()
    : dir_(platform::TempDir::create("selftest")), root_(fs::canonical(dir_.path())) {
    // create_directory makes a single level and throws on failure, so the parent of each must
    // already exist and a half-built scratch area never reaches a caller.
    for (const fs::path& dir : {tmp(), cwd(), dump()}) {
        fs::create_directory(dir);
    }
}

// Returns the variables as overrides to be merged into a child's environment; this process's own
// environment stays as it is.
EnvVars temp_dir_env(const fs::path& dir) {
#ifdef _WIN32
    // TMP comes first; TEMP too, for anything that reads only that.
    return {{"TMP", platform::path_to_utf8(dir)}, {"TEMP", platform::path_to_utf8(dir)}};
#else
    return {{"TMPDIR", platform::path_to_utf8(dir)}};
#endif
}

GoldenRun run_golden_live(const ScratchDir& scratch, std::string_view quorl_binary,
                          const EnvVars& extra_env, const std::vector<std::string>& args) {
    // Colour is switched off ahead of the caller's arguments because failure_message matches the
    // report as plain text, and escape codes inside a header would defeat it.
    std::vector<std::string> all_args = {"--color", "never"};
    all_args.insert(all_args.end(), args.begin(), args.end());
    return run_in_scratch(platform::path_from_utf8(SELFTEST_GOLDEN_LIVE), scratch, quorl_binary,
                          extra_env, all_args);
}

GoldenRun run_in_scratch(const fs::path& program, const ScratchDir& scratch,
                         std::string_view quorl_binary, const EnvVars& extra_env,
                         const std::vector<std::string>& args) {
    platform::ProcessLaunch launch;
    launch.program = platform::path_to_utf8(program);
    launch.args = args;
    // The runner's own settings from the surrounding environment must not change the report.
    launch.env_overrides = {{"GOLDEN", SELFTEST_GOLDEN_LIVE},
                            {"QUORL_BINARY", std::string(quorl_binary)},
                            {"GOLDEN_NOCAPTURE", "0"},
                            {"GOLDEN_BACKTRACE", "0"},
                            {"GOLDEN_DETAILS", ""},
                            {"GOLDEN_UPDATE", ""},
                            {"GOLDEN_DIR", ""},
                            {"GOLDEN_SCENARIOS", ""},
                            {"GOLDEN_KEEP_SANDBOX", ""},
                            {"CI", ""},
                            {"FAULTY_REAL_QUORL", SELFTEST_QUORL},
                            {"FAULTY_DUMP_DIR", platform::path_to_utf8(scratch.dump())},
                            {"FAULTY_MODE", ""}};
    // Added before extra_env is applied, so a caller can still replace the temp directory for one
    // run.
    const EnvVars temp = temp_dir_env(scratch.tmp());
    launch.env_overrides.insert(launch.env_overrides.end(), temp.begin(), temp.end());
    // The caller's value wins: an earlier entry of the same name is erased before the new one is
    // appended, so each name in extra_env ends up in the list once. For example, {"CI", "1"}
    // replaces the {"CI", ""} above, and if extra_env repeats a name, its last value stays.
    for (const auto& variable : extra_env) {
        const auto same = [&variable](const auto& entry) { return entry.first == variable.first; };
        std::erase_if(launch.env_overrides, same);
        launch.env_overrides.push_back(variable);
    }
    launch.working_dir = scratch.cwd();
    platform::ProcessResult result = platform::run_and_capture(launch);
    // The output is copied into strings because result, which the views come from, ends with this
    // function.
    return GoldenRun{result.exit_code, result.signal, std::string(result.out.view()),
                     std::string(result.err.view())};
}

// Builds an argument list from the scenario table: "--exact", then the first word of each line
// that is neither empty nor a '#' comment.
std::vector<std::string> built_in_tests_only() {
    std::ifstream table(SELFTEST_SCENARIO_TABLE);
    if (!table) {
        throw std::runtime_error("cannot read " SELFTEST_SCENARIO_TABLE);
    }
    std::vector<std::string> args = {"--exact"};
    for (std::string line; std::getline(table, line);) {
        if (!line.empty() && line.front() != '#') {
            // A line without a space is taken whole, since find then returns npos.
            args.push_back(line.substr(0, line.find(' ')));
        }
    }
    return args;
}

std::size_t listed_test_count() {
    // The child runs once per process and later calls reuse the number. If the lambda throws, the
    // static stays uninitialised and the next call tries again.
    static const std::size_t count = [] {
        const ScratchDir scratch;
        const GoldenRun run = run_golden_live(scratch, SELFTEST_QUORL, {}, {"--list"});
        // The listing ends with "{n} tests, {m} benchmarks".
        const std::size_t end = run.report.rfind(" tests, ");
        const std::size_t start = run.report.rfind('\n', end);
        if (run.status != 0 || end == std::string::npos || start == std::string::npos) {
            throw std::runtime_error("golden_live --list failed:\n" + run.report + run.errors);
        }
        // With a report ending in "\n12 tests, 0 benchmarks", start is the line feed before "12"
        // and end the space after it, so the substring is "12".
        return static_cast<std::size_t>(std::stoul(run.report.substr(start + 1, end - start - 1)));
    }();
    return count;
}

// Returns the panic message of one test without its location line and backtrace note, or nullopt
// if the report has no block for the test or the block has another shape.
std::optional<std::string> failure_message(std::string_view report, std::string_view test) {
    const std::string header = "---- " + std::string(test) + " stdout ----\n";
    const std::size_t start = report.find(header);
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view block = report.substr(start + header.size());
    // The block's own closing line feed stands before the next block or the closing list.
    const std::size_t end = std::min(block.find("\n---- "), block.find("\n\nfailures:\n"));
    // npos is the largest size_t, so min picks whichever marker was found, or the nearer of two;
    // npos here means neither was.
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view captured = block.substr(0, end);

    const std::string opening = "\nthread '" + std::string(test) + "' (";
    // The panic must be the first thing captured, so a test that printed something beforehand
    // yields nullopt.
    if (!captured.starts_with(opening)) {
        return std::nullopt;
    }
    // The search starts at 1 to skip the line feed that opens the block.
    const std::size_t line_end = captured.find('\n', 1);
    const std::string_view location_line = captured.substr(1, line_end - 1);
    if (line_end == std::string_view::npos ||
        location_line.find(") panicked at ") == std::string_view::npos ||
        !location_line.ends_with(":")) {
        return std::nullopt;
    }
    std::string_view message = captured.substr(line_end + 1);
    if (!message.ends_with("\n")) {
        return std::nullopt;
    }
    message.remove_suffix(1);
    // Only a note on the last line is dropped: "boom\nnote: run with `X`" becomes "boom", while a
    // message of a single line is kept whatever it says.
    const std::size_t last_line = message.rfind('\n');
    if (last_line != std::string_view::npos &&
        message.substr(last_line + 1).starts_with("note: run with `")) {
        message = message.substr(0, last_line);
    }
    return std::string(message);
}

// Counts the interrupted test cases in an XML report; nullopt means the file could not be opened
// or is inconsistent, which differs from a valid count of 0.
std::optional<std::size_t> interrupted_cases(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::string_view kCase = "type=\"interrupted\"/></testcase>";
    std::size_t count = 0;
    for (std::size_t at = text.find(kCase); at != std::string::npos;
         at = text.find(kCase, at + 1)) {
        ++count;
    }
    // The count has to agree with the report's own total, so two matches need errors="2" somewhere
    // in the text. The closing tag at the very end shows that the file was not cut short.
    if (!in || text.find("errors=\"" + std::to_string(count) + "\"") == std::string::npos ||
        !text.ends_with("</testsuites>\n")) {
        return std::nullopt;
    }
    return count;
}

std::vector<std::string> entries_of(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
        names.push_back(platform::path_to_utf8(entry.path().filename()));
    }
    // A directory that cannot be opened gives an empty loop, so the error is added as an entry to
    // keep it from looking like an empty directory.
    if (error) {
        names.push_back("<cannot list: " + error.message() + ">");
    }
    // Directory iteration order is unspecified; sorting lets callers compare the result with a
    // fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace golden
