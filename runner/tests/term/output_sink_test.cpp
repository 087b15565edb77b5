// Tests of the output sinks, the choice between them and the use-colour decision.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include "platform/file.hpp"
#include "platform/temp_dir.hpp"
#include "platform/terminal_pipe.hpp"
#include "term/output_sink_choice.hpp"
#include "term/plain_sink.hpp"
#include "term/terminal_sink.hpp"
#include "terminfo_builder.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using testing::TerminfoBuilder;

using StreamPtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A temporary file standing in for standard output. (std::tmpfile would make it in the drive's
// root folder on Windows, where a user may not write.)
class CapturedStream {
  public:
    CapturedStream() : dir_(platform::TempDir::create("runner_sink_test_")) { open(); }
    std::FILE* get() const { return file_.get(); }
    // Returns what was written since the last call, then opens the file afresh, so a second call
    // starts from nothing. The stream that get() handed out is closed here: a sink made on it must
    // not write afterwards, which is why the tests call this last.
    std::string take() {
        std::fflush(file_.get());
        std::string text;
        std::rewind(file_.get());
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file_.get())) > 0) {
            text.append(buffer, got);
        }
        open();
        return text;
    }

  private:
    void open() {
        // The old stream is closed before the same path is opened again. With the second reset
        // alone, the open would run while the old stream still held the file.
        file_.reset();
        // "w+b" empties the file, lets take() read back what was written, and keeps Windows from
        // turning "\n" into "\r\n", which would spoil the byte comparisons.
        file_.reset(platform::open_file(dir_.path() / "out", "w+b"));
        if (!file_) {
            throw std::system_error(errno, std::generic_category(), "cannot open the stream file");
        }
    }

    // Declared before the stream on purpose: members are destroyed in reverse order, so the file
    // is closed before its directory goes. Windows does not normally delete a file that is still
    // open.
    platform::TempDir dir_;
    StreamPtr file_{nullptr, &std::fclose};
};

// Goes through the binary form and the real parser, so the sinks under test get a description made
// the same way as one read from a database.
TerminfoDescription describe(const TerminfoBuilder& b) {
    return parse_terminfo(b.build());
}

TEST(UseColor, Decision) {
    struct Case {
        ColorChoice choice;
        bool no_capture;
        bool terminal;
        bool expected;
    };
    // "always" is tried only without a terminal and "never" only with one, where "auto" could give
    // the opposite answer. "auto" gets all four combinations and says yes in just one: a terminal,
    // and no_capture off.
    const std::vector<Case> cases{
        {ColorChoice::always, false, false, true}, {ColorChoice::always, true, false, true},
        {ColorChoice::never, false, true, false},  {ColorChoice::never, true, true, false},
        {ColorChoice::auto_, false, true, true},   {ColorChoice::auto_, true, true, false},
        {ColorChoice::auto_, false, false, false}, {ColorChoice::auto_, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide_use_color(c.choice, c.no_capture, c.terminal), c.expected)
            << static_cast<int>(c.choice) << " " << c.no_capture << " " << c.terminal;
    }
}

// The whole "auto" decision as Windows makes it: what standard output is, then the use of colour.
TEST(UseColor, AutoOnWindowsColoursAConsoleAndPseudoTerminalPipes) {
    using platform::HandleKind;
    struct Case {
        HandleKind kind;
        std::string_view pipe_name;
        bool expected;
    };
    const Case cases[] = {
        {HandleKind::console, "", true},
        {HandleKind::pipe, "\\msys-1888ae32e00d56aa-pty0-to-master", true},
        {HandleKind::pipe, "\\cygwin-e022582115c10879-pty12-from-master", true},
        {HandleKind::pipe, "\\golden-live-report", false},
        {HandleKind::pipe, "", false},  // a pipe whose name cannot be read
        {HandleKind::other, "\\msys-1888ae32e00d56aa-pty0-to-master", false},  // a file, NUL
    };
    for (const Case& c : cases) {
        const bool terminal = platform::counts_as_terminal(c.kind, c.pipe_name);
        EXPECT_EQ(decide_use_color(ColorChoice::auto_, false, terminal), c.expected)
            << static_cast<int>(c.kind) << " " << c.pipe_name;
        // With no_capture set, "auto" refuses colour for each row, also for the three that count
        // as a terminal.
        EXPECT_FALSE(decide_use_color(ColorChoice::auto_, true, terminal)) << c.pipe_name;
    }
}

TEST(Padding, IsStrippedAsTheSystemOutputRoutineReadsIt) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},
        {"a$<5>b$<2*/>c$<1.5>d$<3/*>e$<1.>f$<.5>g", "abcdefg"},
        {"$<12.34*>x", "x"},
        {"$<.>x", "x"},
        // Not delays: kept as text.
        {"A$<abc>B", "A$<abc>B"},
        {"A$<5C", "A$<5C"},
        {"$<>$<*>", "$<>$<*>"},
        {"$5$", "$5$"},
        {"$<", "$<"},
        // A delay ends one character after its digits and flags, ">" or not.
        {"A$<5C>B", "A>B"},
        {"C$<5*x>D", "C>D"},
        {"D$<1.2.3>E", "D3>E"},
        {"A$<5>>B", "A>B"},
        {"C$<5x$<6>D", "CD"},
    };
    // Two pairs show the rule. "A$<5C" stays whole because no ">" follows, while in "A$<5C>B" the
    // "C" is swallowed as the closing character and the real ">" is left as text. In "D$<1.2.3>E"
    // the number ends after "1.2", the second "." is swallowed and "3>E" remains.
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(strip_padding(in), out) << in;
    }
}

struct SetColorCase {
    const char* what;
    std::int32_t colors;
    Color color;
    std::string expected;
};

TEST(TerminalSink, SetColor) {
    // Colours 8 to 15 drop by 8 when the terminal has only 8 colours or fewer, and the range is
    // checked after that: 9 becomes 1 on 8 colours, but 11 becomes 3 on 2 colours and is still too
    // high, so nothing is written. With 16 colours 9 stays 9 and is printed in decimal, hence
    // "39". 16 is not a bright colour and is not reduced.
    const std::vector<SetColorCase> cases{
        {"red on 8 colours", 8, 1, "\x1b[31m"},
        {"cyan on 8 colours", 8, 6, "\x1b[36m"},
        {"bright red reduced on 8 colours", 8, 9, "\x1b[31m"},
        {"bright white reduced on 8 colours", 8, 15, "\x1b[37m"},
        {"bright red kept on 16 colours", 16, 9, "\x1b[39m"},
        {"beyond the bright range", 8, 16, ""},
        {"beyond the terminal's colours", 2, 3, ""},
        {"bright reduced but still beyond", 2, 11, ""},
        {"no colours", 0, 1, ""},
    };
    for (const auto& c : cases) {
        CapturedStream out;
        TerminalSink sink(describe(TerminfoBuilder::ansi(c.colors)), out.get());
        sink.set_color(c.color);
        EXPECT_EQ(out.take(), c.expected) << c.what;
    }
}

TEST(TerminalSink, NeedsBothSetafAndSetabForColour) {
    auto only_setaf = TerminfoBuilder::ansi();
    only_setaf.strings[testing::kSetabSlot].reset();
    auto only_setab = TerminfoBuilder::ansi();
    only_setab.strings[testing::kSetafSlot].reset();
    auto no_colors = TerminfoBuilder::ansi();
    no_colors.numbers[testing::kColorsSlot] = testing::kAbsent;
    // Each description lacks one of the three things colour needs: setab, setaf or the number of
    // colours. A colour change is then silently ignored instead of failing, so callers need not
    // ask first.
    for (const auto& b : {only_setaf, only_setab, no_colors}) {
        CapturedStream out;
        TerminalSink sink(describe(b), out.get());
        EXPECT_FALSE(sink.supports_color());
        sink.set_color(kRed);
        EXPECT_EQ(out.take(), "");
    }
    TerminalSink sink(describe(TerminfoBuilder::ansi(256)), stdout);
    EXPECT_TRUE(sink.supports_color());
    EXPECT_EQ(sink.num_colors(), 256U);
}

TEST(TerminalSink, ResetUsesFirstOfSgr0SgrOp) {
    struct Case {
        const char* what;
        std::optional<std::string> sgr0, sgr, op;
        std::string expected;
    };
    // The "sgr" text prints an X only when its first parameter is not zero. Expecting "SGR"
    // without the X therefore shows that reset() passes zero there.
    const std::vector<Case> cases{
        {"sgr0", "S0", "%?%p1%tX%;SGR", "OP", "S0"},
        {"sgr without parameters", std::nullopt, "%?%p1%tX%;SGR", "OP", "SGR"},
        {"op", std::nullopt, std::nullopt, "OP", "OP"},
        {"none", std::nullopt, std::nullopt, std::nullopt, ""},
        {"padding dropped", "\x1b[m\x0f$<2>", std::nullopt, std::nullopt, "\x1b[m\x0f"},
    };
    for (const auto& c : cases) {
        auto b = TerminfoBuilder::ansi();
        // Assigned even when empty, which removes an sgr0 that ansi() supplies. sgr and op are
        // only ever added below, so the "none" row relies on ansi() having neither.
        b.strings[testing::kSgr0Slot] = c.sgr0;
        if (c.sgr) {
            b.string(testing::kSgrSlot, *c.sgr);
        }
        if (c.op) {
            b.string(testing::kOpSlot, *c.op);
        }
        CapturedStream out;
        TerminalSink sink(describe(b), out.get());
        sink.reset();
        EXPECT_EQ(out.take(), c.expected) << c.what;
    }
}

TEST(TerminalSink, PaddingInSetafIsNotWritten) {
    auto b = TerminfoBuilder::ansi();
    // The delay stands after the parameter part: colour 2 first gives "\x1b[32m$<5/>", and only
    // the part before the "$" may reach the stream.
    b.string(testing::kSetafSlot, "\x1b[3%p1%dm$<5/>");
    CapturedStream out;
    TerminalSink sink(describe(b), out.get());
    sink.set_color(kGreen);
    EXPECT_EQ(out.take(), "\x1b[32m");
}

TEST(TerminalSink, BrokenSetafFailsTheColourChange) {
    auto b = TerminfoBuilder::ansi();
    b.string(testing::kSetafSlot, "\x1b[%p1%p2%/m");
    CapturedStream out;
    TerminalSink sink(describe(b), out.get());
    EXPECT_THROW(sink.set_color(kRed), TermParamError);
    // The sequence begins with plain characters, yet none of them may come out: it has to be
    // expanded completely before the first byte is written.
    EXPECT_EQ(out.take(), "");
}

#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

// A stream that takes bytes into its buffer but cannot deliver them: the full device on POSIX, a
// pipe whose reading end is closed on Windows. Null when the system has none.
StreamPtr undeliverable_stream() {
#ifdef _WIN32
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (CreatePipe(&read_end, &write_end, nullptr, 0) == 0) {
        return {nullptr, &std::fclose};
    }
    // With no reader left, delivering to the pipe fails, but putting bytes into the stream's
    // buffer still works.
    CloseHandle(read_end);
    // The descriptor takes over the handle and the stream takes over the descriptor, so the one
    // fclose releases all of them. Closing write_end separately would close it twice.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(write_end), _O_WRONLY);
    return {_fdopen(fd, "wb"), &std::fclose};
#else
    // fopen gives null on systems without this device, and the caller then skips its second half.
    return {std::fopen("/dev/full", "w"), &std::fclose};
#endif
}

TEST(Sinks, WriteFailuresAreReported) {
    // A stream opened for reading refuses the write itself, so the error shows in the call and not
    // first in a flush. Colour changes and resets must report it just as text does.
    StreamPtr read_only(std::fopen(kNullDevice, "r"), &std::fclose);
    ASSERT_NE(read_only, nullptr);
    PlainSink plain(read_only.get());
    EXPECT_THROW(plain.write("text"), std::system_error);
    TerminalSink terminal(describe(TerminfoBuilder::ansi()), read_only.get());
    EXPECT_THROW(terminal.write("text"), std::system_error);
    EXPECT_THROW(terminal.set_color(kRed), std::system_error);
    EXPECT_THROW(terminal.reset(), std::system_error);

    StreamPtr undeliverable = undeliverable_stream();
    if (!undeliverable) {
        GTEST_SKIP() << "no stream that fails to deliver";
    }
    PlainSink plain_full(undeliverable.get());
    plain_full.write("text");  // buffered
    EXPECT_THROW(plain_full.flush(), std::system_error);
}

TEST(PlainSink, WritesTextAndNoColour) {
    CapturedStream out;
    PlainSink sink(out.get());
    EXPECT_FALSE(sink.supports_color());
    sink.set_color(kRed);
    sink.write("ok");
    sink.reset();
    sink.flush();
    EXPECT_EQ(out.take(), "ok");
}

// Environments for the sink choice, with a database of one terminal.
class SinkChoice : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = platform::TempDir::create("runner_sink_choice_test_");
        dir_ = scratch_.path();
        fs::create_directories(dir_ / "c");
        // The database keeps an entry in a folder named after the first letter of the terminal,
        // here "c". The unnamed stream is closed at the end of the statement, so the entry is
        // complete before a sink looks for it.
        std::ofstream(dir_ / "c" / "colorterm", std::ios::binary)
            << TerminfoBuilder::ansi().build();
    }

    EnvLookup env(std::map<std::string, std::string> vars) const {
        // emplace leaves an existing entry alone, so a test may pass its own TERMINFO. The map is
        // then moved into the lambda, which can outlive this call.
        vars.emplace("TERMINFO", dir_.string());
        vars.emplace("TERMINFO_DIRS", "/nonexistent");  // keeps the real database out
        return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(std::string(name));
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }

    // What a report writes for one coloured word.
    static void write_piece(OutputSink& sink, bool use_color, Color color, std::string_view text) {
        if (use_color) {
            sink.set_color(color);
        }
        sink.write(text);
        if (use_color) {
            sink.reset();
        }
        sink.flush();
    }

    platform::TempDir scratch_;
    fs::path dir_;
};

TEST_F(SinkChoice, ColourReachesAFileOnlyWhenAlwaysAsked) {
    // Standard output is a file here, so it is not a terminal.
    const struct {
        ColorChoice choice;
        std::string expected;
    } cases[] = {
        {ColorChoice::always, "\x1b[32mok\x1b[0m"},
        {ColorChoice::auto_, "ok"},
        {ColorChoice::never, "ok"},
    };
    for (const auto& c : cases) {
        CapturedStream out;
        // The terminal argument is false for each row, so "auto" ends up like "never". The same
        // answer goes to the choice of sink and to write_piece.
        const bool use_color = decide_use_color(c.choice, false, false);
        auto sink = make_output_sink(env({{"TERM", "colorterm"}}), use_color, out.get());
        write_piece(*sink, use_color, kGreen, "ok");
        EXPECT_EQ(out.take(), c.expected) << static_cast<int>(c.choice);
    }
}

// Without TERM there is no description: the sink is plain standard output, or on Windows the
// console, whose colours are attributes beside the text. Either way no colour byte is written.
TEST_F(SinkChoice, NoTermWritesNoColourSequence) {
#ifdef _WIN32
    const bool console = true;
#else
    const bool console = false;
#endif
    // The second environment shows that MSYSCON alone does not bring in the built-in description:
    // that also takes a TERM, as in the mintty test below.
    for (const auto& vars :
         std::vector<std::map<std::string, std::string>>{{}, {{"MSYSCON", "mintty.exe"}}}) {
        CapturedStream out;
        auto sink = make_output_sink(env(vars), true, out.get());
        EXPECT_EQ(sink->supports_color(), console);
        write_piece(*sink, true, kRed, "FAILED");
        EXPECT_EQ(out.take(), "FAILED");
    }
}

TEST_F(SinkChoice, MinttyWithoutDescriptionUsesTheBuiltIn) {
    CapturedStream out;
    auto sink = make_output_sink(env({{"TERM", "xterm-unknown"}, {"MSYSCON", "mintty.exe"}}), true,
                                 out.get());
    EXPECT_TRUE(sink->supports_color());
    write_piece(*sink, true, kGreen, "ok");
    EXPECT_EQ(out.take(), "\x1b[32mok\x1b[0m");
}

TEST_F(SinkChoice, UnknownTerminalIsPlain) {
    CapturedStream out;
    auto sink = make_output_sink(env({{"TERM", "xterm-unknown"}}), true, out.get());
    // Colour is asked for here, so set_color and reset are really called. Only MSYSCON differs
    // from the mintty test, and without it the unknown name yields bare text.
    write_piece(*sink, true, kRed, "x");
    EXPECT_EQ(out.take(), "x");
}

#ifndef _WIN32
// The system's tput and its database are POSIX programs and files.

// Runs a shell command and returns its standard output bytes; nothing when it cannot run.
std::optional<std::string> run_command(const std::string& command) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe) {
        return std::nullopt;
    }
    std::string text;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        // Appended by length, because the output compared with tput contains NUL bytes that would
        // end a C string.
        text.append(buffer, got);
    }
    return text;
}

// Inside single quotes the shell treats everything but the quote itself literally. A quote
// therefore closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Makes control bytes readable in failure messages without letting two different inputs look
// alike: ESC becomes \x1b, and a backslash is written as \x5c so that it cannot imitate such an
// escape.
std::string visible(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // Without the conversion a byte from 0x80 up could be negative and print as ffffff9b
        // instead of 9b.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

// The sink must write what the system's own tput prints, for every installed description that
// can set colours. One tput per description prints all the capabilities (its -S option), and one
// shell runs them all, because starting processes dominates the time of this test.
TEST(TerminalSink, MatchesTputOverTheInstalledDatabase) {
    if (run_command("command -v tput >/dev/null 2>&1 && echo yes").value_or("") != "yes\n") {
        GTEST_SKIP() << "tput is not installed";
    }
    struct Job {
        fs::path path;
        std::string ours;
    };
    std::vector<Job> jobs;
    std::string script;
    bool saw_direct = false;
    testing::for_each_installed_description([&](const char* root, const fs::path& file) {
        auto desc = read_terminfo_file(file);
        if (!desc || desc->string("setaf") == nullptr || desc->string("setab") == nullptr) {
            return;
        }
        saw_direct = saw_direct || desc->number("colors").value_or(0) > 0xFFFF;
        // Asked before the description is moved into the sink below; afterwards desc must not be
        // used.
        bool has_sgr0 = desc->string("sgr0") != nullptr;
        std::string caps;
        CapturedStream out;
        TerminalSink sink(std::move(*desc), out.get());
        for (Color color : {kRed, kGreen, kYellow, kCyan}) {
            sink.set_color(color);
            // set_color writes nothing for a colour the terminal lacks, so tput is not asked for
            // it either.
            if (sink.num_colors() > color) {
                // The doubled backslash leaves "\n" for the shell's printf to turn into a line
                // end: tput -S reads one capability per line.
                caps += "setaf " + std::to_string(color) + "\\n";
            }
        }
        // Without sgr0 the sink would fall back to sgr or op, which tput does not do when asked
        // for sgr0.
        if (has_sgr0) {
            sink.reset();
            caps += "sgr0\\n";
        }
        // Jobs and script lines are added together, so the n-th section of the output belongs to
        // the n-th job. Each section, the last included, ends with the separator.
        jobs.push_back({file, out.take()});
        script += "printf '" + caps + "' | TERMINFO=" + shell_quote(root) + " tput -T " +
                  shell_quote(file.filename().string()) + " -S; printf '\\000--\\000'\n";
    });
    if (jobs.empty()) {
        GTEST_SKIP() << "no installed description has setaf and setab";
    }
    auto script_path = fs::temp_directory_path() /
                       ("runner_tput_compare_" +
                        std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".sh");
    // The temporary stream is closed at the end of this statement, so the shell reads a complete
    // script.
    std::ofstream(script_path) << script;
    auto printed = run_command("sh " + shell_quote(script_path.string()));
    fs::remove(script_path);
    ASSERT_TRUE(printed.has_value());

    // The length is needed: built from the literal alone, the string would stop at the leading NUL
    // and be empty, and find would match everywhere.
    const std::string separator("\0--\0", 4);
    std::size_t start = 0;
    for (const auto& job : jobs) {
        auto end = printed->find(separator, start);
        ASSERT_NE(end, std::string::npos) << "tput output ends before " << job.path;
        EXPECT_EQ(visible(job.ours), visible(printed->substr(start, end - start))) << job.path;
        start = end + separator.size();
    }
    std::printf("compared %zu descriptions with tput\n", jobs.size());
    // Where xterm-direct is installed, at least one description with more than 65535 colours must
    // have been compared, so that such entries cannot drop out unnoticed.
    EXPECT_TRUE(saw_direct || !fs::exists("/usr/share/terminfo/x/xterm-direct"));
}
#endif

}  // namespace
}  // namespace runner
