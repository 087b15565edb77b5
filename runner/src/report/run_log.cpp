// The run log writes each line at once so a crash loses nothing already reported. It is opened
// close-on-exec: no child process gets it.
#include "report/run_log.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file.hpp"
#include "report/console_pieces.hpp"
#include "platform/path_text.hpp"

namespace runner {
namespace {

// The outcome as the log words it; an ignored test's reason and a benchmark's figures included.
std::string outcome_text(const CompletedTest& test) {
    const TestOutcome& outcome = test.outcome;
    switch (outcome.kind) {
        case TestOutcome::Kind::ok:
            return "ok";
        case TestOutcome::Kind::failed:
            return "failed";
        case TestOutcome::Kind::failed_with_message:
            return "failed: " + outcome.message;
        case TestOutcome::Kind::ignored:
            if (const auto reason = outcome.ignore_reason(*test.entry)) {
                return fmt::format("ignored: {}", *reason);
            }
            return "ignored";
        case TestOutcome::Kind::bench:
            return bench_samples_text(outcome.samples);
        case TestOutcome::Kind::time_limit_failure:
            return "failed (time limit exceeded)";
    }
    return {};
}

}  // namespace

// Binary mode: lines end in LF on every system. A regular file is replaced at once by a new
// one (so a file linked elsewhere keeps its content), a device or a pipe written in place.
RunLog::RunLog(const std::filesystem::path& path, std::string subject)
    : output_(path, std::move(subject)) {
    if (output_.special()) {
        file_.reset(output_.open_in_place());
        return;
    }
    output_.refuse_directory();
    output_.create_parents();
    // Closed before the rename, which Windows refuses for a file still open, then appended to.
    std::filesystem::path created;
    if (std::fclose(output_.create_beside(created)) != 0) {
        output_.fail("cannot create " + platform::path_to_utf8(created), errno);
    }
    output_.replace_with(created);
    file_.reset(platform::open_file(output_.target(), "abe"));
    if (!file_) {
        output_.fail("cannot open " + platform::path_to_utf8(output_.target()), errno);
    }
}

void RunLog::test_listed(const TestEntry& entry, std::string_view kind_word) {
    write_line(fmt::format("{} {}", kind_word, entry.name));
}

void RunLog::test_finished(const CompletedTest& test) {
    std::string line = fmt::format("{} {}", outcome_text(test), test.entry->name);
    if (test.duration) {
        line += fmt::format(" <{}>", format_test_duration(*test.duration));
    }
    write_line(line);
}

void RunLog::write_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
        std::fflush(file_.get()) != 0) {
        output_.fail("cannot write " + platform::path_to_utf8(output_.target()), errno);
    }
}

}  // namespace runner
