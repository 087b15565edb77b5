// The lines golden_live prints for a person to paste: their quoting word by word, and each line
// run through the system's own shell, which must hand the stand-in tool exactly the test's
// values, arguments and working directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "locations.hpp"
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
platform::ProcessResult run_in_shell(const std::string& line,
                                     std::vector<std::pair<std::string, std::string>> env = {}) {
    platform::ProcessLaunch launch;
    launch.env_overrides = std::move(env);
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

// What a person meets: golden_live fails a golden test of a tool wrapper in a folder with such
// characters, and the accept line it prints, run through the shell, rewrites the golden file.
TEST(ShellLine, TheAcceptLineRewritesTheGoldenFile) {
    const TempRoot root;
    const fs::path golden = root.path() / path_from_utf8("golden ő %PATH%");
    fs::copy(project_root() / "tests" / "golden" / "live", golden);
    const fs::path tools = root.path() / path_from_utf8("Zoë Ω ✓ ő") / "tools dir (x86)";
    fs::create_directories(tools);
    // The real tool's path comes from the environment: cmd reads a batch file in the console's
    // code page, not as UTF-8.
#ifdef _WIN32
    const fs::path tool = tools / "quorl.cmd";
    write_all(tool, "@\"%REAL_QUORL%\" %*\r\n@echo agents: none\r\n");
#else
    const fs::path tool = tools / "quorl";
    write_all(tool,
              "#!/bin/sh\n\"$REAL_QUORL\" \"$@\"\nstatus=$?\necho 'agents: none'\nexit $status\n");
    fs::permissions(tool, fs::perms::owner_all);
#endif
    // The developer's own shell: no CI, no switches but the ones under test.
    const std::vector<std::pair<std::string, std::string>> clean = {
        {"CI", ""},
        {"GOLDEN_UPDATE", ""},
        {"GOLDEN_KEEP_SANDBOX", ""},
        {"REAL_QUORL", path_to_utf8(path_from_utf8(GOLDEN_QUORL))}};
    const auto run_golden_live = [&](std::vector<std::pair<std::string, std::string>> env) {
        env.insert(env.end(), clean.begin(), clean.end());
        env.emplace_back("QUORL_BINARY", path_to_utf8(tool));
        env.emplace_back("GOLDEN_DIR", path_to_utf8(golden));
        platform::ProcessLaunch launch;
        launch.program = path_to_utf8(path_from_utf8(GOLDEN_LIVE_PROGRAM));
        launch.args = {"--exact", "golden_list_empty"};
        launch.env_overrides = std::move(env);
        launch.working_dir = root.path();
        launch.time_limit = std::chrono::seconds(60);
        return platform::run_and_capture(launch);
    };

    const platform::ProcessResult failed = run_golden_live({{"GOLDEN_DETAILS", "1"}});
    ASSERT_EQ(failed.exit_code, 101) << failed.out.view() << failed.err.view();
    const std::string output = std::string(failed.out.view()) + std::string(failed.err.view());
    constexpr std::string_view intro = "to accept the tool's output as the golden file: ";
    const std::size_t at = output.find(intro);
    ASSERT_NE(at, std::string::npos) << output;
    const std::size_t from = at + intro.size();
    const std::string line = output.substr(from, output.find('\n', from) - from);

    const platform::ProcessResult accepted = run_in_shell(line, clean);
    ASSERT_EQ(accepted.exit_code, 0) << line << "\n" << accepted.out.view() << accepted.err.view();
    EXPECT_NE(read_all(golden / "list_empty.stdout").find("agents: none"), std::string::npos)
        << line << "\n"
        << accepted.err.view();
    const platform::ProcessResult passed = run_golden_live({{"GOLDEN_DETAILS", ""}});
    EXPECT_EQ(passed.exit_code, 0) << passed.out.view() << passed.err.view();
}

}  // namespace
}  // namespace golden
