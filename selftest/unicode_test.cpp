// golden_live with names that are not ASCII and paths of every length, end to end: its own
// arguments, the variables it reads, the files it writes and the tool's location keep their
// names, and every listed test passes. (On Windows these cross the system as UTF-16.)
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "golden_run.hpp"
#include "platform/path_text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// ő and the check mark are outside the ANSI code page of a Western Windows installation, which
// turns ő into o; Ω is outside Latin-1.
const std::string unicode_name = "Zo\xC5\x91 \xCE\xA9 \xE2\x9C\x93";

fs::path path_of(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string text_of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Every test it ran passed (a copy elsewhere reads no scenario files of the project).
bool all_passed(const GoldenRun& run) {
    return run.report.find("test result: ok. ") != std::string::npos &&
           run.report.find(" passed; 0 failed;") != std::string::npos;
}

std::string describe(const GoldenRun& run) {
    return "status " + std::to_string(run.status.value_or(-1)) + "\n" + run.report + run.errors;
}

#ifdef _WIN32
// The program's application manifests, one per language it carries one in.
std::vector<std::pair<WORD, std::string>> manifests(const fs::path& program) {
    struct Found {
        HMODULE module;
        std::vector<std::pair<WORD, std::string>> manifests;
    } found{LoadLibraryExW(fs::absolute(program).make_preferred().c_str(), nullptr,
                           LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE),
            {}};
    if (found.module == nullptr) {
        return {};
    }
    EnumResourceLanguagesW(
        found.module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1),
        [](HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR into) -> BOOL {
            const HRSRC resource = FindResourceExW(module, type, name, language);
            reinterpret_cast<Found*>(into)->manifests.emplace_back(
                language,
                std::string(static_cast<const char*>(LockResource(LoadResource(module, resource))),
                            SizeofResource(module, resource)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    FreeLibrary(found.module);
    return found.manifests;
}
#endif

// A copy of `program` at `copy`. On Windows with a manifest that sets nothing, as a Windows that
// ignores the manifest's settings runs it (wine honours its UTF-8 code page), so that only the
// program's own use of the wide system calls can keep names whole.
void copy_program(const fs::path& program, const fs::path& copy) {
    fs::copy_file(program, copy);
#ifdef _WIN32
    // Wine cannot take a resource out; it can replace one.
    constexpr std::string_view bare =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"></assembly>)";
    const auto before = manifests(copy);
    ASSERT_FALSE(before.empty()) << copy;
    const HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    for (const auto& [language, text] : before) {
        UpdateResourceW(update, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), language,
                        const_cast<char*>(bare.data()), static_cast<DWORD>(bare.size()));
    }
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
    for (const auto& [language, text] : manifests(copy)) {
        ASSERT_EQ(text, bare) << copy;
    }
#endif
}

// golden_live installed at a path that is not ASCII (the golden files and the tool too), homes
// under such a temporary directory, the JUnit document, the shard status file and the run log
// named so too: every listed test passes, every file lands under the name it was given, and
// nothing is left in the temporary directory.
TEST(Unicode, NamesThatAreNotAsciiKeepTheirNames) {
    const ScratchDir scratch;
    const fs::path dir = scratch.dump() / path_of(unicode_name);
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    fs::create_directories(dir / "bin");
    const fs::path golden_live =
        dir / "bin" / platform::path_from_utf8(SELFTEST_GOLDEN_LIVE).filename();
    const fs::path tool = dir / platform::path_from_utf8(SELFTEST_QUORL).filename();
    copy_program(platform::path_from_utf8(SELFTEST_GOLDEN_LIVE), golden_live);
    copy_program(platform::path_from_utf8(SELFTEST_QUORL), tool);
    const fs::path golden =
        (dir / "bin" / platform::path_from_utf8(SELFTEST_INSTALLED_GOLDEN_DIR)).lexically_normal();
    fs::create_directories(golden);
    fs::copy(platform::path_from_utf8(SELFTEST_GOLDEN_DIR), golden);
    const std::string junit = "Zo\xC3\xAB \xCE\xA9 \xE2\x9C\x93.xml";
    const std::string log = "l\xC5\x91g.txt";
    const std::string status = "st\xC3\xA4tus";
    EnvVars env = temp_dir_env(tmp);
    env.emplace_back("XML_OUTPUT_FILE", text_of(dir / path_of(junit)));
    env.emplace_back("TEST_SHARD_STATUS_FILE", text_of(dir / path_of(status)));
    const GoldenRun run =
        run_in_scratch(golden_live, scratch, text_of(tool), env,
                       {"--color", "never", "--logfile", text_of(dir / path_of(log))});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(all_passed(run)) << describe(run);
    EXPECT_EQ(entries_of(dir),
              (std::vector<std::string>{junit, "bin", log, text_of(tool.filename()), "share",
                                        status, "tmp"}));
    EXPECT_EQ(entries_of(tmp), std::vector<std::string>{});
}

// A filter is matched as the characters it has: a fullwidth letter is no ASCII one.
TEST(Unicode, AFilterMatchesItsOwnCharactersOnly) {
    const ScratchDir scratch;
    const fs::path golden_live =
        scratch.dump() / platform::path_from_utf8(SELFTEST_GOLDEN_LIVE).filename();
    copy_program(platform::path_from_utf8(SELFTEST_GOLDEN_LIVE), golden_live);
    const GoldenRun plain = run_in_scratch(golden_live, scratch, SELFTEST_QUORL, {},
                                           {"--color", "never", "--list", "pick"});
    EXPECT_NE(plain.report.find("pick_spec_all_online_agents_emits_all_live: test"),
              std::string::npos)
        << describe(plain);
    const GoldenRun fullwidth = run_in_scratch(golden_live, scratch, SELFTEST_QUORL, {},
                                               {"--color", "never", "--list", "\xEF\xBD\x90ick"});
    EXPECT_EQ(fullwidth.status, 0) << describe(fullwidth);
    EXPECT_EQ(fullwidth.report.find(": test"), std::string::npos) << describe(fullwidth);
}

// A temporary directory far past 260 characters: every home is made, used by the tool and
// removed.
TEST(LongPaths, ALongTemporaryDirectoryPassesAndLeavesNothing) {
    const ScratchDir scratch;
    fs::path tmp = scratch.tmp();
    for (int level = 0; level < 6; ++level) {
        tmp /= std::string(50, static_cast<char>('a' + level));
#ifdef _WIN32
        // Past 260 characters only the extended-length form makes a directory here.
        const std::wstring extended = L"\\\\?\\" + fs::absolute(tmp).make_preferred().wstring();
        ASSERT_TRUE(CreateDirectoryW(extended.c_str(), nullptr)) << GetLastError();
#else
        fs::create_directory(tmp);
#endif
    }
    const GoldenRun run = run_golden_live(scratch, SELFTEST_QUORL, temp_dir_env(tmp), {});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(all_passed(run)) << describe(run);
    EXPECT_EQ(run.errors.find("could not be removed"), std::string::npos) << run.errors;
}

#ifdef _WIN32
// The tool named by an extended-length path is started by that path, not one made of it on the
// current drive.
TEST(LongPaths, AToolNamedByAnExtendedPathRuns) {
    const ScratchDir scratch;
    const std::string tool =
        "\\\\?\\" +
        text_of(fs::absolute(platform::path_from_utf8(SELFTEST_QUORL)).make_preferred());
    const GoldenRun run = run_golden_live(scratch, tool, {}, {});
    EXPECT_EQ(run.status, 0) << describe(run);
    EXPECT_TRUE(all_passed(run)) << describe(run);
}

// Both programs carry the manifest that asks for UTF-8 as their ANSI code page, where Windows
// honours it.
TEST(Manifest, BothProgramsAskForUtf8) {
    for (const char* program : {SELFTEST_GOLDEN_LIVE, SELFTEST_QUORL}) {
        const auto found = manifests(platform::path_from_utf8(program));
        ASSERT_EQ(found.size(), 1U) << program;
        EXPECT_NE(found[0].second.find(">UTF-8</activeCodePage>"), std::string::npos)
            << found[0].second;
    }
}
#endif

}  // namespace
}  // namespace golden
