// Unit tests of golden_live's golden readers: strict exit codes, and the error of a golden file
// that cannot be read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "failure_capture.hpp"
#include "golden_live.hpp"
#include "locations.hpp"
#include "scratch_files.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Checks how the golden readers turn a file into a value and what they say when they can't. The
// exit code table writes each text to one scratch file, reads it back inside failure_of, and
// compares either the number or the whole failure message. The remaining tests give the readers a
// missing file, bytes that aren't UTF-8 and a directory, and expect a message with the path and
// the cause.
struct ExitCodeCase {
    std::string content;
    std::variant<std::int32_t, std::string> expected;  // the value, or the failure message
};

TEST(GoldenExitcode, ParsesStrictlyAndNamesTheErrorKind) {
    const std::string step = "a required step returned an error: ";
    const std::vector<ExitCodeCase> cases = {
        {"0\n", 0},
        {"+3", 3},
        {"-1", -1},
        {"007", 7},
        {"  42\r\n", 42},
        {"\u00a0\u3000 5\u2029", 5},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"", step + "cannot parse integer from empty string"},
        {" \t\r\n", step + "cannot parse integer from empty string"},
        {"abc", step + "invalid digit found in string"},
        {"+", step + "invalid digit found in string"},
        {"-", step + "invalid digit found in string"},
        {"1.0", step + "invalid digit found in string"},
        {"0x1", step + "invalid digit found in string"},
        {"+-1", step + "invalid digit found in string"},
        {"1 2", step + "invalid digit found in string"},
        {"2147483648", step + "number too large to fit in target type"},
        {"99999999999", step + "number too large to fit in target type"},
        {"-2147483649", step + "number too small to fit in target type"},
    };
    const TempRoot root;
    const fs::path file = root.path() / "case.exitcode";
    for (const ExitCodeCase& c : cases) {
        SCOPED_TRACE(c.content);
        write_all(file, c.content);
        // Starts again at 0 for each case, so a number read for an earlier case can't pass for
        // this one's result.
        std::int32_t value = 0;
        const auto message = failure_of([&] { value = read_exitcode_file(file); });
        // The alternative a case holds decides what is compared. For 2147483647 the read must
        // succeed with that number; for 2147483648, one past the range, only the message counts
        // and value is ignored.
        if (const auto* expected = std::get_if<std::int32_t>(&c.expected)) {
            EXPECT_EQ(message, std::nullopt);
            EXPECT_EQ(value, *expected);
        } else {
            EXPECT_EQ(message, std::get<std::string>(c.expected));
        }
    }
}

TEST(GoldenExitcode, UnreadableOrNonUtf8FileFailsToRead) {
    const TempRoot root;
    const fs::path missing = root.path() / "missing.exitcode";
    EXPECT_EQ(failure_of([&] { read_exitcode_file(missing); }),
              "Failed to read " + missing.string() + ": No such file or directory");

    const fs::path latin1 = root.path() / "latin1.exitcode";
    // The byte 0xff occurs nowhere in valid UTF-8. It follows a good digit, so the expected
    // message shows that the encoding is refused as a read failure, before the text is parsed as a
    // number.
    write_all(latin1, "0\xff\n");
    EXPECT_EQ(failure_of([&] { read_exitcode_file(latin1); }),
              "Failed to read " + latin1.string() + ": file did not contain valid UTF-8");

    // Windows opens no directory as a file, and says so as it says it of any refusal.
#ifdef _WIN32
    const std::string directory_error = "Permission denied";
#else
    const std::string directory_error = "Is a directory";
#endif
    EXPECT_EQ(failure_of([&] { read_exitcode_file(root.path()); }),
              "Failed to read " + root.path().string() + ": " + directory_error);
}

TEST(GoldenStdout, ReadsBytesFromTheGoldenDirectory) {
    // Built here only for the expected message: golden_stdout gets the bare scenario name, so the
    // match also proves that it adds the directory and the .stdout ending itself.
    const fs::path path = golden_dir() / "no_such_scenario.stdout";
    EXPECT_EQ(failure_of([] { golden_stdout("no_such_scenario"); }),
              "Failed to read " + path.string() + ": No such file or directory");
    EXPECT_EQ(golden_dir(), project_root() / "tests" / "golden" / "live");
}

}  // namespace
}  // namespace golden
