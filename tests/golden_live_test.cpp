// Unit tests of golden_live: the registry against its source, the golden readers, the fixtures, the
// JSON checks, and the test bodies run in-process against a stand-in tool (stub_quorl.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_texts.hpp"
#include "golden_live.hpp"
#include "host_settings.hpp"
#include "json_parse.hpp"
#include "json_view.hpp"
#include "locations.hpp"
#include "platform/environment.hpp"
#include "platform/temp_dir.hpp"
#include "platform/thread.hpp"
#include "unicode_trim.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace golden {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A file that cannot be opened reads as an empty string instead of raising an error. Seen builds
// on that: notes that were not written become empty text, which then fails to parse and counts as
// no run. Binary mode keeps carriage returns, so byte comparisons with fixtures hold on Windows
// too.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream closes on return, so a tool started afterwards reads
// the complete content, and going by size rather than a terminator lets the text hold zero bytes.
void write_all(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The failure message a call ends with, or nothing when it returns normally.
std::optional<std::string> failure_of(const std::function<void()>& call) {
    // Nothing but a TestFailure becomes a message. Any other exception leaves this function and
    // fails the surrounding unit test, so an empty result means that the call really returned.
    try {
        call();
    } catch (const runner::TestFailure& failure) {
        return failure.message();
    }
    return std::nullopt;
}

#ifdef _WIN32
// The variable that names the temporary directory, where sandbox homes go.
constexpr const char* kTempVariable = "TMP";

std::wstring wide(std::string_view utf8) {
    // UTF-16 needs no more units than UTF-8 has bytes, so this buffer is large enough in advance:
    // a two-byte letter takes one unit and a four-byte character takes two.
    std::wstring text(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           text.data(), static_cast<int>(text.size()));
    // The length was passed explicitly, so the count includes no terminator and trimming to it
    // leaves just the text. For empty input the conversion returns 0 and the result is empty.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Windows keeps the environment as UTF-16, which is where a child's environment comes from.
void set_env(const char* name, const std::wstring& value) {
    SetEnvironmentVariableW(wide(name).c_str(), value.c_str());
}

// Narrow text is taken as UTF-8 and goes through the wide overload, so both kinds of value reach
// the environment in the same way.
void set_env(const char* name, const std::string& value) {
    set_env(name, wide(value));
}

void unset_env(const char* name) {
    // A null value deletes the variable, whereas an empty string would leave it set but empty.
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}
#else
constexpr const char* kTempVariable = "TMPDIR";

// The last argument of setenv asks for an existing value to be overwritten. Nested scopes over one
// variable need that, as when a test replaces the QUORL_BINARY that StubTool has already set.
void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

void unset_env(const char* name) {
    ::unsetenv(name);
}
#endif

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
  public:
    // The old value is read in the initializer list, before the body overwrites it. Scopes over
    // the same variable must end in reverse order of their start, which locals and members do by
    // themselves, so that the outermost one restores the value from before the test.
    ScopedEnv(const char* name, const std::string& value)
        : name_(name), old_(platform::get_env(name)) {
        set_env(name, value);
    }
#ifdef _WIN32
    // A value that UTF-8 cannot carry, such as one with an unpaired surrogate.
    ScopedEnv(const char* name, const std::wstring& value)
        : name_(name), old_(platform::get_env(name)) {
        set_env(name, value);
    }
#endif
    ~ScopedEnv() {
        // A variable that was unset is removed again rather than set to an empty string. The
        // difference matters because tool_path() takes an empty QUORL_BINARY as a value and does
        // not fall back.
        if (old_) {
            set_env(name_, *old_);
        } else {
            unset_env(name_);
        }
    }
    // A copy would restore the old value a second time, possibly in the middle of another scope,
    // so copying is ruled out.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // The pointer is kept and the name is not copied, so it must outlive the object; the callers
    // here pass string literals or constants.
    const char* name_;
    std::optional<std::string> old_;
};

// Creates `dir` and gives its path as text.
std::string make_dir(const fs::path& dir) {
    // One level is created, so the parent must exist already. Returning the path lets a member
    // initializer create the directory and point a variable at it in one expression, with the
    // directory there first.
    fs::create_directory(dir);
    return dir.string();
}

// A scratch directory for one test, removed with its content.
struct TempRoot : platform::TempDir {
    TempRoot() : platform::TempDir(platform::TempDir::create("golden-unit-")) {}
};

// How the stand-in tool answers a run: its two streams and its end.
struct Reply {
    // The defaults describe a tool that prints nothing and exits 0, so a case names just the
    // fields in which its reply differs.
    std::string out{};
    std::string err{};
    int exit_code = 0;
    // Takes precedence over exit_code, which is not written at all when this is set.
    bool dies = false;  // ends as a killed tool ends
};

// The exit code golden_live reports for a tool that died: none on POSIX, so -1; on Windows,
// where every end has a status, that of a crash, read as a signed number.
#ifdef _WIN32
constexpr std::int32_t kDiedExitCode = -1073741819;
#else
constexpr std::int32_t kDiedExitCode = -1;
#endif

// What the stand-in tool noted about its last run; a run that never happened notes nothing.
class Seen {
  public:
    // Parsing is told not to throw: a missing, empty or malformed notes file gives a discarded
    // value, which is swapped for an empty object. The accessors then answer with their
    // placeholders, and the comparison in the test fails with a readable text.
    explicit Seen(const fs::path& file)
        : doc_(ordered_json::parse(read_all(file), nullptr, /*allow_exceptions=*/false)) {
        if (doc_.is_discarded()) {
            doc_ = ordered_json::object();
        }
    }

    // The arguments joined by spaces, "live" first.
    std::string args() const {
        // The placeholder cannot equal an expected list, since those start with "live", so a tool
        // that never ran shows up as a mismatch.
        if (!doc_.contains("args")) {
            return "<no run>";
        }
        std::string joined;
        for (const auto& arg : doc_["args"]) {
            // The separator is left out before the first argument: ["live", "list"] becomes "live
            // list". An argument that itself contains a space cannot be told from two arguments
            // here.
            joined += (joined.empty() ? "" : " ") + arg.get<std::string>();
        }
        return joined;
    }

    // A missing key and a JSON null both read as "<unset>", while a variable set to nothing reads
    // as an empty string. The lookup covers any text key at the top level of the notes, which is
    // how cwd() uses it.
    std::string variable(const char* name) const {
        const auto value = doc_.find(name);
        return value == doc_.end() || value->is_null() ? "<unset>" : value->get<std::string>();
    }

    // "repo" when the tool ran in the home's `repo`, else its working directory; both resolved.
    std::string cwd() const {
        const std::string cwd = variable("cwd");
        // Comparing against the resolved home matters where the temporary directory is reached
        // through a symbolic link, because the two spellings would differ. Without a run both
        // values are "<unset>", the comparison fails and "<unset>" is returned.
        return cwd == (fs::path(variable("home_canonical")) / "repo").string() ? "repo" : cwd;
    }

    // The entries under the home as "./path": the bytes of a file, nothing for a directory.
    bool has(const std::string& name) const { return home().contains(name); }
    // Nothing comes back both for a missing entry and for a directory, which is noted as null. An
    // empty file gives an empty string, so has_value() is true for the `ready` marker.
    std::optional<std::string> file(const std::string& name) const {
        const auto entry = home().find(name);
        if (entry == home().end() || entry->is_null()) {
            return std::nullopt;
        }
        return entry->get<std::string>();
    }
    // The names keep the order of the notes, because ordered_json preserves insertion order.
    // found_sandbox compares them with a sorted list and so depends on the notes being in
    // ascending order.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : home().items()) {
            names.push_back(entry.key());
        }
        return names;
    }

  private:
    const ordered_json& home() const {
        // The result is a reference, so the fallback object must outlive the call; as a static it
        // does, and both branches yield an existing object without a copy.
        static const ordered_json none = ordered_json::object();
        return doc_.contains("home") ? doc_["home"] : none;
    }

    ordered_json doc_;
};

// The stand-in tool as the tool under test for one scope: QUORL_BINARY names it, and its
// replies and notes live in `dir`.
class StubTool {
  public:
    // The directory is made while dir_env_ is initialized, so its parent must exist. The tool
    // inherits both variables from this process, and they return to their former values when the
    // object goes out of scope. Call reply() before the first run, since the constructor writes no
    // answer.
    explicit StubTool(const fs::path& dir)
        : dir_(dir),
          dir_env_("STUB_QUORL_DIR", make_dir(dir)),
          binary_env_("QUORL_BINARY", GOLDEN_STUB_QUORL) {}

    // Sets the answer to the next runs and forgets what the last one noted.
    void reply(const Reply& reply) const {
        write_all(dir_ / "stdout", reply.out);
        write_all(dir_ / "stderr", reply.err);
        // One file carries either the exit code in decimal or the word "die", so the two kinds of
        // ending exclude each other.
        write_all(dir_ / "exit", reply.dies ? "die" : std::to_string(reply.exit_code));
        // Without this, a case whose tool never starts would be judged by the notes of the case
        // before it. Removing a file that does not exist is not an error, so the first reply works
        // as well.
        fs::remove(dir_ / "seen.json");
    }

    // The notes are read again at each call and the result is a snapshot. Take it after the run in
    // question and before the next reply(), which deletes the file.
    Seen seen() const { return Seen(dir_ / "seen.json"); }

  private:
    fs::path dir_;
    ScopedEnv dir_env_;
    ScopedEnv binary_env_;
};

TEST(Registry, HoldsTheFourteenTestsSortedByName) {
    const runner::Registry tests = registry();
    // This has to stop the test, since front() and back() need a registry with at least one entry.
    ASSERT_EQ(tests.size(), 14u);
    EXPECT_EQ(tests.front().name, "fork_invalid_src_id_rejected");
    EXPECT_EQ(tests.back().name, "pick_spec_zero_agents_emits_prompt_new");
    for (std::size_t i = 1; i < tests.size(); ++i) {
        // Strictly less, so two tests with the same name fail here just as a wrong order does.
        EXPECT_LT(tests[i - 1].name, tests[i].name);
    }
    for (const runner::TestEntry& entry : tests) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_FALSE(entry.ignore);
        EXPECT_FALSE(entry.ignore_message.has_value());
        // The expected path has a backslash on every platform, because it is compared as fixed
        // text and not as a path of the host.
        EXPECT_EQ(entry.source_path, "tests\\golden_live.cpp");
        EXPECT_EQ(entry.kind, runner::TestKind::integration);
        EXPECT_EQ(entry.expected_failure.mode, runner::ExpectedFailure::Mode::none);
        EXPECT_FALSE(entry.compile_fail);
        EXPECT_FALSE(entry.no_run);
        EXPECT_TRUE(static_cast<bool>(entry.body));
        EXPECT_FALSE(entry.is_benchmark());
    }
}

TEST(Registry, SpansPointAtEachDeclaredName) {
    // The source is found from the project root, so the test does not depend on the directory it
    // is started in.
    std::istringstream source(read_all(project_root() / "tests" / "golden_live.cpp"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(source, line);) {
        lines.push_back(line);
    }
    for (const runner::TestEntry& entry : registry()) {
        SCOPED_TRACE(std::string(entry.name));
        // Lines and columns count from 1 and are turned into indexes by subtracting 1. These
        // assertions come before the subtraction because an unsigned 0 would wrap to a huge index.
        ASSERT_GE(entry.start_line, 1u);
        ASSERT_LE(entry.start_line, lines.size());
        EXPECT_EQ(entry.end_line, entry.start_line);
        // The end column is exclusive. "RUNNER_TEST(" has 12 characters, so a name starts in
        // column 13, and the 17 characters of golden_list_empty end at column 30, where the
        // closing parenthesis stands.
        EXPECT_EQ(entry.end_col, entry.start_col + entry.name.size());
        const std::string& line = lines[entry.start_line - 1];
        ASSERT_GE(entry.start_col, 1u);
        ASSERT_LE(entry.end_col - 1, line.size());
        EXPECT_EQ(line.substr(entry.start_col - 1, entry.end_col - entry.start_col), entry.name);
        // The span is the definition itself, not a mention of the name.
        EXPECT_EQ(line.substr(0, entry.start_col - 1), "RUNNER_TEST(");
        // The comparison runs to the end of the line, so the opening brace must be the last
        // character. Since the source is read in binary, even a carriage return after it would
        // fail.
        EXPECT_EQ(line.substr(entry.end_col - 1), ") {");
    }
}

// One line of tests/golden_live_scenarios.txt.
struct Scenario {
    std::string test;
    std::string golden;  // "-": none
    bool stdout_golden = false;
    std::string cwd;  // "inherit" or "repo"
    std::vector<std::string> fixtures;
    std::string args;  // as the tool sees them, "live" first
};

// Fields are separated by white space: test, golden name, stdout mark, working directory,
// fixtures, then the remaining words as arguments. A line "t g stdout repo one_agent,session list"
// gives two fixtures, a golden stdout and the arguments "live list". Blank lines and those
// starting with # are skipped.
std::vector<Scenario> read_scenarios() {
    std::istringstream file(read_all(project_root() / "tests" / "golden_live_scenarios.txt"));
    std::vector<Scenario> scenarios;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        Scenario scenario;
        std::string stdout_field;
        std::string fixtures;
        fields >> scenario.test >> scenario.golden >> stdout_field >> scenario.cwd >> fixtures;
        scenario.stdout_golden = stdout_field == "stdout";
        // Splits at commas. For "a,b" the first round takes "a" and moves to 2, the second finds
        // no comma, takes "b" and moves to 4, past the size of 3, which ends the loop. A trailing
        // comma yields an empty name, which expected_sandbox reports as unknown. A lone "-" means
        // no fixtures.
        for (std::size_t at = 0; fixtures != "-" && at <= fixtures.size();) {
            const std::size_t comma = std::min(fixtures.find(',', at), fixtures.size());
            scenario.fixtures.push_back(fixtures.substr(at, comma - at));
            at = comma + 1;
        }
        // The subcommand is not in the scenario file but belongs to what the tool receives, so it
        // is put in front here.
        scenario.args = "live";
        for (std::string arg; fields >> arg;) {
            scenario.args += " " + arg;
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

// What a test's tool run should find: the files its fixtures leave in the sandbox home (beside
// the host settings) and the number of agents in the registry.
std::string expected_sandbox(const Scenario& scenario) {
    std::vector<std::string> files;
    std::string agents;
    for (const std::string& fixture : scenario.fixtures) {
        if (fixture == "context") {
            files.push_back("./.kesh/psyches/tracked/agents/testid/live_context.md");
        } else if (fixture == "one_agent" || fixture == "three_agents") {
            files.push_back("./repo/.claude/LIVE_AGENT_IDS.json");
            // Both registry fixtures write the same file, so the path alone cannot tell them
            // apart; the agent count does.
            agents = fixture == "one_agent" ? "agents 1\n" : "agents 3\n";
        } else if (fixture == "session") {
            files.push_back("./.kesh/quorlery/dorvik/info.json");
            files.push_back("./.kesh/quorlery/dorvik/ready");
        } else {
            // A non-fatal failure is used because gtest's ASSERT macros cannot return from a
            // function that has a result. The name still fails the test, and the remaining
            // fixtures are processed.
            ADD_FAILURE() << "unknown fixture " << fixture;
        }
    }
    // Fixtures may be listed in any order, so the paths are sorted before they are compared. For
    // "one_agent,session" the result is info.json, ready, the registry and then "agents 1", as "."
    // sorts before "r".
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::string& file : files) {
        text += file + "\n";
    }
    return text + agents;
}

// The same facts as the tool found them, in the same form.
std::string found_sandbox(const Seen& seen) {
    // With no run the text starts with "<no run>" and "<unset>", which matches no scenario.
    std::string text = seen.args() + "\n" + seen.cwd() + "\n";
    for (const std::string& name : seen.entries()) {
        // Directories have no content and drop out here, as expected_sandbox lists files only. The
        // settings file is left out because setup_sandbox_home writes it for every sandbox,
        // whatever the fixtures.
        if (seen.file(name) && name != "./.claude/settings.json") {
            text += name + "\n";
        }
    }
    if (const auto registry = seen.file("./repo/.claude/LIVE_AGENT_IDS.json")) {
        std::size_t agents = 0;
        // Counts agents by their key. The closing quote in the pattern keeps the "ids" key from
        // matching, so the three-agent registry gives 3 and not 4. Moving one past each match
        // makes the next search go on from there.
        for (std::size_t at = 0; (at = registry->find("\"id\":", at)) != std::string::npos; ++at) {
            ++agents;
        }
        text += "agents " + std::to_string(agents) + "\n";
    }
    return text;
}

// The scenario list that the tools around golden_live read is the registry, line for line: each
// body runs the arguments, working directory and fixtures its line says, and each golden name
// has its files.
TEST(Registry, ScenarioListMatchesWhatEachTestRuns) {
    const std::vector<Scenario> scenarios = read_scenarios();
    const runner::Registry tests = registry();
    // The loop indexes both lists with the same counter, so a difference in length must end the
    // test here.
    ASSERT_EQ(scenarios.size(), tests.size());
    const TempRoot root;
    const ScopedEnv tmp(kTempVariable, root.path().string());
    const StubTool tool(root.path() / "stub");
    // Resolved, because Seen::cwd() yields the resolved directory; a current directory reached
    // through a link would otherwise look different.
    const std::string inherited = fs::canonical(fs::current_path()).string();
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const Scenario& scenario = scenarios[i];
        SCOPED_TRACE(scenario.test);
        ASSERT_EQ(tests[i].name, scenario.test);
        tool.reply({.exit_code = 97});
        // Each body fails at its exit check, or at a golden file not recorded yet.
        EXPECT_TRUE(failure_of([&] { tests[i].body(); }).has_value());
        const std::string cwd = scenario.cwd == "repo" ? "repo" : inherited;
        // Arguments, working directory and sandbox content are joined into one text, so a mismatch
        // shows the whole run at once.
        EXPECT_EQ(found_sandbox(tool.seen()),
                  scenario.args + "\n" + cwd + "\n" + expected_sandbox(scenario));
        if (scenario.golden != "-") {
            EXPECT_EQ("golden_" + scenario.golden, scenario.test);
            EXPECT_TRUE(fs::exists(golden_dir() / (scenario.golden + ".exitcode")));
            // Works in both directions: a golden stdout that the scenario promises must exist, and
            // one that it does not mention must not.
            EXPECT_EQ(fs::exists(golden_dir() / (scenario.golden + ".stdout")),
                      scenario.stdout_golden);
        }
    }
}

// The type held by the variant decides what a case demands: a number means the file must be
// accepted with that value, a string is the complete failure message.
struct ExitCodeCase {
    std::string content;
    std::variant<std::int32_t, std::string> expected;  // the value, or the failure message
};

TEST(GoldenExitcode, ParsesStrictlyAndNamesTheErrorKind) {
    const std::string step = "a required step returned an error: ";
    // The accepted cases show that Unicode white space is trimmed at both ends, that one sign and
    // leading zeros are allowed and that both 32-bit limits are in range. One step beyond a limit
    // fails with its own message for each direction. A file of white space counts as empty, while
    // a space between digits is an invalid digit.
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
        // Reset for each case, so a value left from the previous case cannot pass for the result
        // of this one.
        std::int32_t value = 0;
        const auto message = failure_of([&] { value = read_exitcode_file(file); });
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
    // The byte 0xFF never occurs in valid UTF-8, so the file must be refused while being read,
    // before the leading 0 could be parsed as an exit code.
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
    // The name must stay without a golden file: the test learns from the path in the failure
    // message where golden_stdout looks and which extension it adds.
    const fs::path path = golden_dir() / "no_such_scenario.stdout";
    EXPECT_EQ(failure_of([] { golden_stdout("no_such_scenario"); }),
              "Failed to read " + path.string() + ": No such file or directory");
    EXPECT_EQ(golden_dir(), project_root() / "tests" / "golden" / "live");
}

TEST(HostSettings, WritesTheToolLocationWithSlashesAndEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/opt/quorl/bin/quorl",
         R"({"env":{"QUORL":"/opt/quorl/bin/quorl","LIVE":"/opt/quorl/bin/quorl live"},"hooks":{}})"},
        {R"(C:\tools\quorl.exe)",
         R"({"env":{"QUORL":"C:/tools/quorl.exe","LIVE":"C:/tools/quorl.exe live"},"hooks":{}})"},
        {"", R"({"env":{"QUORL":"","LIVE":" live"},"hooks":{}})"},
        {R"(/a"b)", R"({"env":{"QUORL":"/a\"b","LIVE":"/a\"b live"},"hooks":{}})"},
        {"/a\x01\x1f\tb",
         R"({"env":{"QUORL":"/a\u0001\u001f\u0009b","LIVE":"/a\u0001\u001f\u0009b live"},"hooks":{}})"},
        {"/caf\u00e9",
         "{\"env\":{\"QUORL\":\"/caf\u00e9\",\"LIVE\":\"/caf\u00e9 live\"},\"hooks\":{}}"},
    };
    for (const auto& [tool, expected] : cases) {
        SCOPED_TRACE(tool);
        const std::string text = host_settings_text(tool);
        EXPECT_EQ(text, expected);
        // Whatever the location, the file stays one object with exactly the two keys.
        const ordered_json parsed = ordered_json::parse(text);
        EXPECT_EQ(parsed["env"].size(), 2u);
        EXPECT_EQ(parsed["env"]["QUORL"].get<std::string>() + " live",
                  parsed["env"]["LIVE"].get<std::string>());
    }
    // The fixed text takes 46 bytes, counting the " live" suffix, and the location appears twice.
    // "/q" therefore adds 2 bytes two times, 50 in total.
    EXPECT_EQ(host_settings_text("/q").size(), 46u + 2 * 2);
}

TEST(Sandbox, HoldsTheSettingsFileAndIsRemovedOnRelease) {
    const TempRoot root;
    // Sends the home into the scratch directory, which the check of its parent path needs.
    const ScopedEnv tmp(kTempVariable, root.path().string());
    const ScopedEnv binary("QUORL_BINARY", R"(C:\x\quorl)");
    // Declared outside the block so that the path is still known once the home object is gone and
    // its removal can be checked.
    fs::path home_path;
    {
        const SandboxHome home = setup_sandbox_home();
        home_path = home.path();
        EXPECT_EQ(home_path.parent_path(), root.path());
        const std::string name = home_path.filename().string();
        // The prefix ".tmp" and six more characters make 10.
        EXPECT_EQ(name.size(), 10u);
        EXPECT_EQ(name.rfind(".tmp", 0), 0u);
#ifndef _WIN32
        // On Windows the home has the temporary directory's own security instead.
        EXPECT_EQ(fs::status(home_path).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
        EXPECT_EQ(read_all(home_path / ".claude" / "settings.json"),
                  R"({"env":{"QUORL":"C:/x/quorl","LIVE":"C:/x/quorl live"},"hooks":{}})");
        std::vector<fs::path> entries;
        for (const auto& e : fs::recursive_directory_iterator(home_path)) {
            entries.push_back(e.path());
        }
        // The recursive walk also yields directories, so the two entries are `.claude` and the
        // settings file in it. Anything else placed in a new home fails here.
        EXPECT_EQ(entries.size(), 2u);

        // The tool is started from the location as given, with the sandbox environment.
        const ToolCommand command = tool_command(home_path);
        // The backslashes survive here although the settings file has slashes: the conversion
        // applies to the text written for the host and not to the program that is started.
        EXPECT_EQ(command.launch().program, R"(C:\x\quorl)");
        EXPECT_EQ(command.launch().args, std::vector<std::string>{"live"});
        const std::vector<std::pair<std::string, std::string>> env = {
            {"HOME", home_path.string()},
            {"USERPROFILE", home_path.string()},
            {"KESH_HOME", (home_path / ".kesh").string()}};
        // Pairs are compared in order, so adding, dropping or reordering an override in
        // tool_command changes this expectation.
        EXPECT_EQ(command.launch().env_overrides, env);
        // Without a working directory the tool starts in the one of the calling process, which the
        // scenario list calls "inherit".
        EXPECT_FALSE(command.launch().working_dir.has_value());
    }
    EXPECT_FALSE(fs::exists(home_path));
}

TEST(ToolPath, UsesTheVariableOnlyWhenItIsUnicode) {
    {
        const ScopedEnv binary("QUORL_BINARY", "");
        // An empty value counts as set and is returned as it is. The start-failure test at the end
        // depends on this to run with an empty program name.
        EXPECT_EQ(tool_path(), "");
    }
    {
        const ScopedEnv binary("QUORL_BINARY", " relative/quorl ");
        // The surrounding spaces must survive: the location is used literally, without trimming.
        EXPECT_EQ(tool_path(), " relative/quorl ");
    }
    // Not Unicode: bytes that are not UTF-8, or on Windows, whose variables are UTF-16, an
    // unpaired surrogate.
#ifdef _WIN32
    const std::wstring invalid = L"C:\\bad\xD800";
    const std::string invalid_start = "C:\\bad";
#else
    const std::string invalid = "/bad\xff";
    const std::string invalid_start = "/bad";
#endif
    // Kept outside the scope so that the result is examined after the environment has been
    // restored.
    std::string fallback;
    {
        const ScopedEnv binary("QUORL_BINARY", invalid);
        fallback = tool_path();
    }
    EXPECT_FALSE(fallback.empty());
    // Checking the start of the value catches a lossy conversion too, where the readable part
    // would remain and just the bad unit be replaced.
    EXPECT_FALSE(fallback.starts_with(invalid_start)) << fallback;
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode(" \t\n{}\r\n"), "{}");
    // White space is taken from the two ends and the space between x and y stays. The no-break
    // space and U+0085 count as white space although they lie outside ASCII.
    EXPECT_EQ(trim_unicode("\u2003x y\u00a0\u0085"), "x y");
    EXPECT_EQ(trim_unicode("\u200bx"), "\u200bx");  // zero-width space is not white space
    EXPECT_EQ(trim_unicode("\u3000\u3000"), "");
    EXPECT_EQ(trim_unicode("caf\u00e9"), "caf\u00e9");
}

TEST(Fixtures, SingleAgentRegistryIsFixed) {
    EXPECT_EQ(
        single_agent_registry_text(),
        R"({"version":2,"ids":[{"id":"dorvik","last_active":"2026-05-10T14:00:00Z"}],"last_used":"dorvik"})");
}

std::chrono::system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss,
                                          int ms = 0) {
    using namespace std::chrono;
    // The calendar date is taken as UTC, so the expected texts do not depend on the time zone of
    // the machine. The fraction is added separately so that the tests can show it being dropped.
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss} +
           milliseconds{ms};
}

TEST(Fixtures, ThreeAgentRegistryDerivesTimesFromOneClockReading) {
    // The three times are the reading minus 5 days, 3 hours and 1 day, in registry order. The most
    // recent agent stands in the middle, so a tool that keeps registry order or merely reverses it
    // does not produce the right list.
    EXPECT_EQ(
        three_agent_registry_text(utc(2026, 5, 10, 14, 0, 0, 700)),
        R"({"version":2,"ids":[{"id":"ririzidu","last_active":"2026-05-05T14:00:00Z"},{"id":"dorvik","last_active":"2026-05-10T11:00:00Z"},{"id":"zovidozi","last_active":"2026-05-09T14:00:00Z"}],"last_used":"dorvik"})");
    // Just after midnight the 3-hour timestamp falls on the previous day.
    EXPECT_EQ(
        three_agent_registry_text(utc(2026, 3, 1, 1, 30, 59, 999)),
        R"({"version":2,"ids":[{"id":"ririzidu","last_active":"2026-02-24T01:30:59Z"},{"id":"dorvik","last_active":"2026-02-28T22:30:59Z"},{"id":"zovidozi","last_active":"2026-02-28T01:30:59Z"}],"last_used":"dorvik"})");
    // The fraction is cut off, not rounded: rounding 999 milliseconds up would move this time into
    // the year 2000.
    EXPECT_EQ(format_registry_timestamp(utc(1999, 12, 31, 23, 59, 59, 999)),
              "1999-12-31T23:59:59Z");
}

TEST(Fixtures, WritesRegistryAndSessionRecordFiles) {
    const TempRoot root;
    const fs::path repo = root.path() / "repo";
    // Written with 700 milliseconds and compared with the text for a whole second, which also
    // shows that the given time is used and not the current clock.
    write_three_agent_registry(repo, utc(2026, 5, 10, 14, 0, 0, 700));
    EXPECT_EQ(read_all(repo / ".claude" / "LIVE_AGENT_IDS.json"),
              three_agent_registry_text(utc(2026, 5, 10, 14, 0, 0)));
    // Writes over the registry from above with a shorter text, so any remainder of the longer one
    // would fail the comparison.
    write_single_agent_registry(repo);
    EXPECT_EQ(read_all(repo / ".claude" / "LIVE_AGENT_IDS.json"), single_agent_registry_text());

    // Takes the home itself, whereas the registry writers are given the repository directory:
    // session records belong under `.kesh`.
    write_session_record(root.path(), 4321);
    const fs::path session = root.path() / ".kesh" / "quorlery" / "dorvik";
    EXPECT_TRUE(fs::is_regular_file(session / "ready"));
    EXPECT_EQ(fs::file_size(session / "ready"), 0u);
    EXPECT_EQ(
        read_all(session / "info.json"),
        R"({"quorl_id":"dorvik","started":"2026-05-10T14:00:00Z","mode":"test","pid":4321,"session_id":"sess-1","state":"live","parent_pid":null,"parent_id":null,"agent_id":null,"cwd":null})");
}

TEST(Fixtures, UnwritableLocationIsARequiredStepFailure) {
    const TempRoot root;
    const fs::path blocker = root.path() / "repo";
    // A regular file in this place makes it impossible to create `.claude` beneath it, on POSIX as
    // well as on Windows.
    write_all(blocker, "a file where the directory should be");
    const auto message = failure_of([&] { write_single_agent_registry(blocker); });
    ASSERT_TRUE(message.has_value());
    // The comparison stops before the error number, because the number and its text differ between
    // platforms.
    EXPECT_EQ(message->rfind("a required step returned an error: os error ", 0), 0u) << *message;
}

// A home that cannot be removed leaves the outcome alone but is named on standard error.
TEST(SandboxHome, OneThatCannotBeRemovedIsNamedOnStandardError) {
#ifdef _WIN32
    // A file held open without leave to delete it keeps its directory.
    const fs::path home_path = platform::create_unique_temp_dir(".tmp");
    // A share mode of 0 refuses other opens of the file, including one for deletion, until the
    // handle is closed.
    const HANDLE held = CreateFileW((home_path / "held").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string error = "os error 32";
#else
    const fs::path home_path = "/tmp/" + std::string(5000, 'x');  // removal fails: name too long
    const std::string error = "os error 36";
#endif
    // The capture must begin before the home object is destroyed in the next block, since the
    // warning comes from its destruction.
    testing::internal::CaptureStderr();
    { const SandboxHome home{platform::TempDir(home_path)}; }
    const std::string err = testing::internal::GetCapturedStderr();
#ifdef _WIN32
    // The handle has to be closed first, otherwise this cleanup would fail for the same reason as
    // the removal under test.
    CloseHandle(held);
    fs::remove_all(home_path);
#endif
    EXPECT_TRUE(err.starts_with("warning: the sandbox home " + home_path.string() +
                                " could not be removed: " + error))
        << err.substr(0, 100);
    EXPECT_TRUE(err.ends_with("\n"));
    // Together with the check for a final line break this requires the warning to be a single
    // complete line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(JsonRendering, UsesTheDebugForms) {
    // The object case puts "z" before "a" and expects the same order back, so members are shown in
    // document order and not sorted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "Null"},
        {"true", "Bool(true)"},
        {"false", "Bool(false)"},
        {"3", "Number(3)"},
        {"-7", "Number(-7)"},
        {"1.5", "Number(1.5)"},
        {R"("x")", R"(String("x"))"},
        {R"("a\"b\n")", R"(String("a\"b\n"))"},
        {"[]", "Array []"},
        {R"([1,"a",null])", R"(Array [Number(1), String("a"), Null])"},
        {"{}", "Object {}"},
        {R"({"z":1,"a":[true]})", R"(Object {"z": Number(1), "a": Array [Bool(true)]})"},
    };
    for (const auto& [text, rendering] : cases) {
        const ordered_json value = ordered_json::parse(text);
        // The view holds a pointer to the parsed value, so that value has to stay alive while it
        // is rendered.
        EXPECT_EQ(debug_string(Json{&value}), rendering) << text;
    }
}

// A hostile document nested 5,000 levels deep: both renderings work on a small worker stack; the
// debug one is cut with a visible mark, the compact one is whole.
TEST(JsonRendering, DeepDocumentsRenderWithoutRecursion) {
    const std::string deep =
        R"({"kind":)" + std::string(5000, '[') + "{\"x\":1}" + std::string(5000, ']') + "}";
    std::string shown;
    std::string compact;
    // 128 KiB over 5,000 levels leaves about 26 bytes for each, less than a call frame takes, so a
    // rendering that recursed once per level would overflow. Parsing takes place on the same stack
    // and is covered as well. The join makes both results readable afterwards.
    platform::NamedThread::start("deep", 128 * 1024, [&] {
        auto parsed = parse_single_json(deep);
        const ordered_json& document = std::get<ordered_json>(parsed);
        shown = debug_string(field(document, "kind"));
        compact = compact_json(document);
    }).join();
    EXPECT_EQ(compact, deep);
    std::string expected;
    for (int i = 0; i < 64; ++i) {
        expected += "Array [";
    }
    // After 64 opened arrays the next one shows an ellipsis in place of its content, and 64
    // brackets close the outer ones. The output thus has 65 arrays, and the object at the core
    // does not appear.
    expected += "Array [\u2026]" + std::string(64, ']');
    EXPECT_EQ(shown, expected);
}

TEST(JsonRendering, TextEqualityNeedsAStringWithThatContent) {
    const ordered_json doc = ordered_json::parse(R"({"kind":"auto","n":3,"z":null,"e":""})");
    EXPECT_TRUE(field(doc, "kind") == "auto");
    EXPECT_FALSE(field(doc, "kind") == "Auto");
    // No conversion takes place: the number 3 differs from the text "3", null from "null", and a
    // missing field from the empty string, which just an actual empty string equals.
    EXPECT_FALSE(field(doc, "n") == "3");
    EXPECT_FALSE(field(doc, "z") == "null");
    EXPECT_FALSE(field(doc, "missing") == "");
    EXPECT_TRUE(field(doc, "e") == "");
    const ordered_json array = ordered_json::parse("[1]");
    // Looking up a field in something that is not an object gives the null view instead of an
    // error, so a tool that prints an array fails at the comparison with a readable value.
    EXPECT_EQ(debug_string(field(array, "kind")), "Null");

    EXPECT_EQ(failure_of([&] { runner::assert_eq(field(doc, "n"), "auto"); }),
              "assertion `left == right` failed\n  left: Number(3)\n right: \"auto\"");
}

struct ParseCase {
    std::string text;
    std::string plain;  // empty when the text parses
};

TEST(JsonParse, AcceptsOneValueAndLocatesErrors) {
    // One value is accepted, with Unicode white space around it. Positions count from 1 and name
    // where reading stopped: in "{} {}" the second brace is character 4. For a number out of range
    // it is the last digit, so "-1e400" gives column 6.
    const std::vector<ParseCase> cases = {
        {"\n\n{\"a\":1}\n", ""},
        {"\u00a0[1]\u3000", ""},
        {"",
         "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal at line 1 column 1"},
        {"{} {}",
         "syntax error while parsing value - unexpected '{'; expected end of input at line 1 "
         "column 4"},
        {"{\n\"a\":\n}",
         "syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at "
         "line 3 column 1"},
        {"\"\xef\xbf\xbd\"", ""},
        // A replacement character outside a string is an error, and the message stays text.
        {"\xef\xbf\xbd",
         "syntax error while parsing value - invalid BOM; must be 0xEF 0xBB 0xBF if given; last "
         "read: '\ufffd' at line 1 column 2"},
        {"[1,\n \xef\xbf\xbd]",
         "syntax error while parsing value - invalid literal; last read: '1,<U+000A> \ufffd' at "
         "line 2 column "
         "2"},
        // A number beyond the range of a double is a parse error too, not an escaping exception.
        {"[1,\n 1e999]", "number overflow parsing '1e999' at line 2 column 6"},
        {"-1e400", "number overflow parsing '-1e400' at line 1 column 6"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_single_json(c.text);
        if (c.plain.empty()) {
            EXPECT_TRUE(std::holds_alternative<ordered_json>(parsed));
        } else {
            ASSERT_TRUE(std::holds_alternative<JsonParseError>(parsed));
            EXPECT_EQ(std::get<JsonParseError>(parsed).plain(), c.plain);
        }
    }
    // The diagnostic form quotes the message and escapes the quotes inside it, unlike plain(),
    // which adds the position as a phrase.
    const JsonParseError error{"bad \"thing\"", 2, 7};
    EXPECT_EQ(error.diagnostic(), R"(Error("bad \"thing\"", line: 2, column: 7))");
}

// Runs the test bodies in-process against the stand-in tool, with the sandboxes in a private
// temporary directory so that none may be left behind.
class MisbehavingTool : public ::testing::Test {
  protected:
    // The members are set up in declaration order: the root first, then the temporary directory
    // and its variable, then the stub. The stub directory lies beside the temporary directory and
    // not in it, so its files are not counted as sandboxes left behind.
    MisbehavingTool()
        : tmp_(root_.path() / "tmp"),
          tmpdir_env_(kTempVariable, make_dir(tmp_)),
          stub_(root_.path() / "stub") {}

    // Runs before the members are destroyed, while the directory still exists and can be counted.
    void TearDown() override { EXPECT_EQ(sandboxes_left(), 0u); }

    void use_tool_path(const std::string& path) { binary_env_.emplace("QUORL_BINARY", path); }

    std::size_t sandboxes_left() const {
        // Counts the direct entries of the temporary directory, so a home left behind counts once
        // however much it holds.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(tmp_), fs::directory_iterator()));
    }

    TempRoot root_;
    fs::path tmp_;
    ScopedEnv tmpdir_env_;
    StubTool stub_;
    // Declared after stub_, hence destroyed before it: the stub's location comes back first and
    // the location from before the test second.
    std::optional<ScopedEnv> binary_env_;
};

struct ToolCase {
    const char* title;
    // A reference, so the declared test must outlive the table.
    const runner::DeclaredTest& body;
    Reply reply;
    std::optional<std::string> message;                // nothing when the body must pass
    std::function<void(const Seen&)> check = nullptr;  // what the tool must have been given
};

// Lists the agents from most to least recent, at the distances the three-agent fixture uses: 3
// hours, 1 day and 5 days.
const std::string kPickDoc =
    R"({"kind":"pick","options":[{"label":"dorvik","description":"3 hours ago"},)"
    R"({"label":"zovidozi","description":"1 day ago"},{"label":"ririzidu","description":"5 days ago"}]})";
// The raw string needs its own delimiter because the text contains a parenthesis followed by a
// quote, which would end the plain form early.
const std::string kAllLiveDoc =
    R"j({"kind":"all-live","options":[{"label":"Fork dorvik","description":"live (pid 1)"}]})j";

// A document as the tool prints it, on a line of its own.
Reply prints(const std::string& document) {
    return {.out = document + "\n"};
}

TEST_F(MisbehavingTool, BodiesReportEachFaultExactly) {
    // The messages also fix the order of the checks. A right hint with a wrong exit code reports
    // the codes, so the exit code is judged first. Hints are case-sensitive and must come on
    // standard error, and they are found even between invalid UTF-8 bytes, which the message shows
    // as U+FFFD.
    const std::vector<ToolCase> cases = {
        {"unknown command exits 0",
         golden_unknown_cmd,
         {.err = "foobar Usage\n"},
         "assertion `left == right` failed: unknown subcommand should exit 2 (CLI11 error)\n"
         "  left: 0\n right: 2"},
        {"unknown command without the word",
         golden_unknown_cmd,
         {.err = "error: unrecognized subcommand\n", .exit_code = 2},
         "unknown_cmd stderr should mention 'foobar', got: error: unrecognized subcommand\n"},
        {"unknown command with Usage only",
         golden_unknown_cmd,
         {.err = "Usage: foobar\n", .exit_code = 2},
         std::nullopt},
        {"unknown command without usage",
         golden_unknown_cmd,
         {.err = "no foobar\n", .exit_code = 2},
         "unknown_cmd stderr should contain usage info, got: no foobar\n"},
        {"fork hint on standard output",
         fork_no_context_exits_1,
         {.out = "NO_CONTEXT:ghost-src\n", .exit_code = 1},
         "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: "},
        {"fork right text, wrong code",
         fork_no_context_exits_1,
         {.err = "NO_CONTEXT:ghost-src\n", .exit_code = 2},
         "assertion `left == right` failed\n  left: 2\n right: 1"},
        {"fork hint in lower case",
         fork_no_context_exits_1,
         {.err = "no_context:ghost-src\n", .exit_code = 1},
         "fork_no_context stderr should contain 'NO_CONTEXT:ghost-src', got: "
         "no_context:ghost-src\n"},
        {"fork tool killed",
         fork_invalid_src_id_rejected,
         {.dies = true},
         "assertion `left == right` failed\n  left: " + std::to_string(kDiedExitCode) +
             "\n right: 1"},
        {"fork hint inside invalid UTF-8",
         fork_invalid_src_id_rejected,
         {.err = "x\xffINVALID_SRC:\xfe\n", .exit_code = 1},
         std::nullopt},
        {"fork without the colon",
         fork_invalid_src_id_rejected,
         {.err = "\xffINVALID_SRC\n", .exit_code = 1},
         "fork_invalid_src stderr should contain 'INVALID_SRC:', got: \ufffdINVALID_SRC\n"},
        // The tool must see its arguments, home and working directory as documented.
        {"fork arguments and environment",
         fork_invalid_src_id_rejected,
         {.err = "INVALID_SRC: ../etc/passwd\n", .exit_code = 1},
         std::nullopt,
         [](const Seen& seen) {
             // The path with its parent steps must reach the tool unchanged, since rejecting it is
             // the tool's task in this scenario.
             EXPECT_EQ(seen.args(), "live fork ../etc/passwd safe-new");
             EXPECT_EQ(seen.variable("USERPROFILE"), seen.variable("HOME"));
             EXPECT_EQ(seen.variable("KESH_HOME"),
                       (fs::path(seen.variable("HOME")) / ".kesh").string());
             EXPECT_EQ(seen.cwd(), "repo");
             EXPECT_TRUE(seen.file("./.claude/settings.json").has_value());
             const std::vector<std::string> entries = seen.entries();
             // The tool ran in `repo`, so the directory exists; no entry may lie beneath it for
             // this test.
             EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                                     [](const auto& name) { return name.starts_with("./repo/"); }),
                       0)
                 << "the repository directory is not empty";
         }},
        {"pick in registry order", pick_spec_three_offline_agents_emits_pick_sorted_by_recency,
         prints(
             R"({"kind":"pick","options":[{"label":"ririzidu"},{"label":"dorvik"},{"label":"zovidozi"}]})"),
         "assertion `left == right` failed\n  left: String(\"ririzidu\")\n right: \"dorvik\""},
        {"pick sorted by recency", pick_spec_three_offline_agents_emits_pick_sorted_by_recency,
         prints(kPickDoc), std::nullopt,
         [](const Seen& seen) {
             // The stored registry begins with ririzidu while the reply begins with dorvik, so the
             // sorted order has to come from the tool and not from the fixture.
             EXPECT_NE(seen.file("./repo/.claude/LIVE_AGENT_IDS.json")
                           .value_or("")
                           .find(R"("ririzidu","last_active")"),
                       std::string::npos);
         }},
        {"pick description without ago",
         pick_spec_three_offline_agents_emits_pick_sorted_by_recency,
         prints(
             R"({"kind":"pick","options":[{"label":"dorvik","description":"recent"},{"label":"zovidozi"},{"label":"ririzidu"}]})"),
         "description should end with ' ago': recent"},
        {"pick description missing", pick_spec_three_offline_agents_emits_pick_sorted_by_recency,
         prints(
             R"({"kind":"pick","options":[{"label":"dorvik","description":7},{"label":"zovidozi"},{"label":"ririzidu"}]})"),
         "a value that had to be present was absent"},
        {"pick with options an object", pick_spec_three_offline_agents_emits_pick_sorted_by_recency,
         prints(R"({"kind":"pick","options":{}})"), "options array"},
        // The session record names the process that started the tool: this one.
        {"all-live passes with session record", pick_spec_all_online_agents_emits_all_live,
         prints(kAllLiveDoc), std::nullopt,
         [](const Seen& seen) {
             EXPECT_TRUE(seen.file("./.kesh/quorlery/dorvik/ready").has_value());
             // The comma after the number makes the match cover the whole process id: 432 would
             // otherwise also be found in 4321.
             EXPECT_NE(seen.file("./.kesh/quorlery/dorvik/info.json")
                           .value_or("")
                           .find("\"pid\":" + std::to_string(platform::current_process_id()) + ","),
                       std::string::npos);
         }},
        {"all-live with body_addendum", pick_spec_all_online_agents_emits_all_live,
         prints(
             R"j({"kind":"all-live","options":[{"label":"Fork dorvik","description":"live (x)"}],"body_addendum":null})j"),
         "D-06: no body_addendum"},
        {"all-live with bare label", pick_spec_all_online_agents_emits_all_live,
         prints(R"j({"kind":"all-live","options":[{"label":"dorvik","description":"live (x)"}]})j"),
         "assertion `left == right` failed: D-08 prefix convention\n  left: String(\"dorvik\")\n"
         " right: \"Fork dorvik\""},
        {"all-live wrong kind", pick_spec_all_online_agents_emits_all_live,
         prints(R"({"kind":null})"),
         "assertion `left == right` failed: every known agent online \u2192 all-live\n"
         "  left: Null\n right: \"all-live\""},
        {"all-live exits 3",
         pick_spec_all_online_agents_emits_all_live,
         {.err = "boom\n", .exit_code = 3},
         "assertion `left == right` failed: pick-spec should exit 0; stderr=boom\n\n"
         "  left: 3\n right: 0"},
        {"auto prints invalid JSON", pick_spec_one_offline_agent_emits_auto, prints("not json"),
         "valid JSON on auto: Error(\"syntax error while parsing value - invalid literal; last "
         "read: 'no'\", line: 1, column: 2)"},
        {"auto prints two documents",
         pick_spec_one_offline_agent_emits_auto,
         {.out = "{\"kind\":\"auto\",\"id\":\"dorvik\"}\n{}\n"},
         "valid JSON on auto: Error(\"syntax error while parsing value - unexpected '{'; "
         "expected end of input\", line: 2, column: 1)"},
        {"auto with a number as kind", pick_spec_one_offline_agent_emits_auto,
         prints(R"({"kind":3})"),
         "assertion `left == right` failed\n  left: Number(3)\n right: \"auto\""},
        {"auto exits 1",
         pick_spec_one_offline_agent_emits_auto,
         {.exit_code = 1},
         "assertion `left == right` failed\n  left: 1\n right: 0"},
        {"auto passes",
         pick_spec_one_offline_agent_emits_auto,
         {.out = "\n"
                 R"({"kind":"auto","id":"dorvik"})"
                 "\n"},
         std::nullopt},
        {"prompt-new with four starters", pick_spec_zero_agents_emits_prompt_new,
         prints(R"({"kind":"prompt-new","options":[{"label":"repo-bug-handler"},{},{},{}]})"),
         "assertion `left == right` failed: prompt-new surfaces top-3 starters\n  left: 4\n"
         " right: 3",
         [](const Seen& seen) {
             EXPECT_EQ(seen.cwd(), "repo");
             // has() is used here and not file(), because an empty `.claude` directory would count
             // too and file() reports nothing for directories.
             EXPECT_FALSE(seen.has("./repo/.claude")) << "no registry without known agents";
         }},
        {"prompt-new prints invalid JSON",
         pick_spec_zero_agents_emits_prompt_new,
         {.out = "{\"kind\":\n"},
         "invalid JSON: syntax error while parsing value - unexpected end of input; expected "
         "'[', '{', or a literal at line 1 column 9 \u2014 stdout: {\"kind\":\n"},
        {"resolve with null error", pick_spec_resolve_invalid_id_returns_error,
         prints(R"({"kind":"resolve", "error":null,"z":1})"),
         "invalid id should set error field; got {\"kind\":\"resolve\",\"error\":null,\"z\":1}"},
        {"resolve with empty error", pick_spec_resolve_invalid_id_returns_error,
         prints(R"({"kind":"resolve","error":""})"), std::nullopt,
         [](const Seen& seen) {
             EXPECT_EQ(seen.args(), "live pick-spec --resolve ../etc/passwd");
         }},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.title);
        // The reply has to be in place before the body starts the tool, and setting it also clears
        // the notes that the check below reads.
        stub_.reply(c.reply);
        // Both sides are optional, so a body that passes where a failure is expected is caught as
        // well as the reverse.
        EXPECT_EQ(failure_of(c.body), c.message);
        if (c.check) {
            // By now the body has removed its sandbox, so the check works from the names and
            // contents that the tool noted, not from the files themselves.
            c.check(stub_.seen());
        }
        // Repeated inside the loop so that a leftover sandbox is reported under the title of the
        // case that left it.
        EXPECT_EQ(sandboxes_left(), 0u);
    }
}

TEST_F(MisbehavingTool, StoredContextMustComeOnStandardOutput) {
    const fs::path golden = golden_dir() / "psyche_download_exists.exitcode";
    if (!fs::exists(golden)) {
        GTEST_SKIP() << "no golden exit code recorded yet";
    }
    const int exit_code = golden_exitcode("psyche_download_exists");
    const std::string context = "./.kesh/psyches/tracked/agents/testid/live_context.md";
    // The extra heading line is deliberate: the expected text has to be contained in the output,
    // not equal to it.
    stub_.reply({.out = "# heading\ntest context\n", .exit_code = exit_code});
    EXPECT_EQ(failure_of(golden_psyche_download_exists), std::nullopt);
    EXPECT_EQ(stub_.seen().file(context), "test context") << "the tool found no stored context";
    // The same words on standard error must not satisfy the check, and the message ends in nothing
    // because standard output was empty.
    stub_.reply({.err = "test context", .exit_code = exit_code});
    EXPECT_EQ(failure_of(golden_psyche_download_exists),
              "psyche_download_exists stdout should contain 'test context', got: ");
}

// The golden `.stdout` file is read only once the exit code matched: run against a golden name
// that has an exit code but no recorded output, a wrong exit code must be what is reported.
TEST_F(MisbehavingTool, GoldenOutputIsReadOnlyAfterTheExitCodeMatched) {
    const std::string name = "clear_psyche_none";
    const fs::path stdout_file = golden_dir() / (name + ".stdout");
    // The rest of the test needs this golden file to be absent. If one is recorded under this
    // name, choose another name that has an exit code alone.
    ASSERT_FALSE(fs::exists(stdout_file));
    const std::int32_t code = golden_exitcode(name);
    // Picks a code that differs from the recorded one in any case: 3 normally, 4 when the recorded
    // code is itself 3.
    const std::int32_t other = code == 3 ? 4 : 3;
    const GoldenCommand list{.args = {"list"},
                             .context = "failed to run live.sh list",
                             .golden_name = name,
                             .compare_stdout = true};

    stub_.reply({.out = "ok\n", .exit_code = other});
    EXPECT_EQ(failure_of([&] { run_golden_command(list); }),
              "assertion `left == right` failed: exit code mismatch for clear_psyche_none\n"
              "  left: " +
                  std::to_string(other) + "\n right: " + std::to_string(code));
    // With the matching code the same command gets past the first check and fails at the missing
    // output file, which shows that the comparison was requested all along.
    stub_.reply({.out = "ok\n", .exit_code = code});
    EXPECT_EQ(failure_of([&] { run_golden_command(list); }),
              "Failed to read " + stdout_file.string() + ": No such file or directory");
}

TEST_F(MisbehavingTool, ToolThatCannotStartFailsWithTheContextMessage) {
    // The parent directory is missing too, so the start fails with "not found". The two bodies
    // then show that each puts its own context in front of the same error.
    use_tool_path((root_.path() / "missing" / "quorl").string());
    EXPECT_EQ(failure_of(fork_no_context_exits_1),
              "fork: os error 2 (not found): No such file or directory");
    EXPECT_EQ(failure_of(pick_spec_resolve_invalid_id_returns_error),
              "pick-spec --resolve failed: os error 2 (not found): No such file or directory");
    // An empty location is passed on as it is and cannot be started. The error number may differ
    // by platform, so the check below covers just the context and the start of the error.
    use_tool_path("");
    const auto message = failure_of(golden_list_empty);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->rfind("failed to run live.sh list: os error ", 0), 0u) << *message;
}

}  // namespace
}  // namespace golden
