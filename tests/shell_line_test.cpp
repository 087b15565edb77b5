// The lines golden_live prints for a person to paste: their quoting word by word, and each line
// run through the system's own shell, which must hand the stand-in tool exactly the test's
// values, arguments and working directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "scratch_files.hpp"
#include "shell_line.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using platform::path_from_utf8;
using platform::path_to_utf8;

TEST(ShellLine, WordsAreQuotedOnlyWhereTheShellWouldTakeThemApart) {
    struct WordCase {
        std::string word;
        std::string posix;
        std::string cmd;
    };
    const std::vector<WordCase> cases = {
        {"/tmp/.tmpAb12/x-1.0", "/tmp/.tmpAb12/x-1.0", "/tmp/.tmpAb12/x-1.0"},
        {"", "''", "\"\""},
        {"two words", "'two words'", "\"two words\""},
        {"it's", "'it'\\''s'", "\"it's\""},
        {"../etc/passwd", "../etc/passwd", "../etc/passwd"},
        {"a&b^c(d)", "'a&b^c(d)'", "\"a&b^c(d)\""},
        {"C:\\Temp\\q.exe", "'C:\\Temp\\q.exe'", "C:\\Temp\\q.exe"},
        // The closing quote must not be read as escaped by the backslash before it.
        {"C:\\my dir\\", "'C:\\my dir\\'", "\"C:\\my dir\\\\\""},
        // cmd expands %NAME% inside quotes as well: each % is followed by an empty expansion.
        {"%PATH%", "%PATH%", "\"%%CD:~0,0%PATH%%CD:~0,0%\""},
        // Between a word's own quotes cmd's quoting is off: specials are escaped there.
        {"a\"b&c\"d&", "'a\"b&c\"d&'", "\"a\\\"b^&c\\\"d&\""},
        {"a\"b&", "'a\"b&'", "\"a\\\"b^&^\""},
    };
    for (const WordCase& c : cases) {
        EXPECT_EQ(shell_word(c.word, Shell::posix), c.posix) << c.word;
        EXPECT_EQ(shell_word(c.word, Shell::cmd), c.cmd) << c.word;
    }
    const ShellCommand command{"repo",
                               {{"HOME", "/tmp/h"}, {"KESH_HOME", "/tmp/h/.kesh"}},
                               "/opt/my quorl",
                               {"live", "fork", "../etc/passwd", "safe new"}};
    EXPECT_EQ(shell_line(command, Shell::posix),
              "cd repo && HOME=/tmp/h KESH_HOME=/tmp/h/.kesh '/opt/my quorl' live fork "
              "../etc/passwd 'safe new'");
    // Every set quoted, so that no blank before && joins the value.
    EXPECT_EQ(shell_line(command, Shell::cmd),
              "cd /d repo && set \"HOME=/tmp/h\" && set \"KESH_HOME=/tmp/h/.kesh\" && "
              "\"/opt/my quorl\" live fork ../etc/passwd \"safe new\"");
}

#ifdef _WIN32
constexpr const char* kExecutableSuffix = ".exe";
#else
constexpr const char* kExecutableSuffix = "";
#endif

// Runs the line as a person would paste it: through cmd /c on Windows, sh -c elsewhere.
platform::ProcessResult run_in_shell(const std::string& line) {
    platform::ProcessLaunch launch;
#ifdef _WIN32
    launch.program = "cmd.exe";
    launch.args = {"/d", "/c", line};
    launch.verbatim_args = true;
#else
    launch.program = "/bin/sh";
    launch.args = {"-c", line};
#endif
    launch.time_limit = std::chrono::seconds(60);
    return platform::run_and_capture(launch);
}

TEST(ShellLine, TheShellHandsTheToolExactlyTheTestsValues) {
    const TempRoot root;
    // Every character here means something to cmd or to a POSIX shell.
    const fs::path folder = root.path() / path_from_utf8("Zoë Ω ✓ ő") / "tools dir (x86)" /
                            path_from_utf8("a&b ^c %PATH% !PATH! d=e,f;g 'h' $HOME");
    const fs::path work = folder / "work";
    const fs::path home = folder / "home";
    const fs::path notes = folder / "notes";
    fs::create_directories(work);
    fs::create_directories(home);
    fs::create_directories(notes);
    const fs::path tool = folder / (std::string("stub quorl") + kExecutableSuffix);
    fs::copy_file(path_from_utf8(GOLDEN_STUB_QUORL), tool);

    const std::vector<std::pair<std::string, std::string>> variables = {
        {"STUB_QUORL_DIR", path_to_utf8(notes)},
        {"HOME", path_to_utf8(home)},
        {"USERPROFILE", "C:\\ends in a backslash\\"},
        {"KESH_HOME", "say \"hi\" & 50% ^ !x! (y) %CD% $HOME `z` Ω 😀"},
    };
    // Quotes come in pairs here: a lone one (written with an escaped quote at its end) reads
    // differently in wine's cmd than on Windows.
    const std::vector<std::string> args = {
        "live",      "two words",  "&",         "^",     "%PATH%", "!PATH!",  "(x)",
        "Zoë Ω ✓ 😀", "say \"hi\"", "C:\\dir\\", "",      "%",      "a=b,c;d", "%PATH",
        "$HOME",     "'q'",        "a|b<c>d",   " lead", "trail ", "%%",      "^%PATH^%"};
    const std::string line =
        shell_line({work, variables, path_to_utf8(tool), args}, native_shell());

    const platform::ProcessResult result = run_in_shell(line);
    ASSERT_EQ(result.exit_code, 0) << line << "\n" << result.out.view() << result.err.view();
    const auto seen = nlohmann::ordered_json::parse(read_all(notes / "seen.json"));
    std::vector<std::string> seen_args;
    for (const auto& arg : seen.at("args")) {
        seen_args.push_back(arg.get<std::string>());
    }
    EXPECT_EQ(seen_args, args) << line;
    for (const auto& [name, value] : variables) {
        if (seen.contains(name)) {
            EXPECT_EQ(seen.at(name), value) << name << " in " << line;
        }
    }
    EXPECT_EQ(seen.at("cwd"), path_to_utf8(fs::canonical(work))) << line;
}

}  // namespace
}  // namespace golden
