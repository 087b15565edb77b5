// Tests of the compiled terminfo reader and of the database search.
#include "term/terminfo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/temp_dir.hpp"
#include "terminfo_builder.hpp"

namespace runner {
namespace {

namespace fs = std::filesystem;
using testing::TerminfoBuilder;

// Covers the three states of a capability: set, cancelled and absent. The last two look the same
// to a caller, who gets nullopt for numbers and a null pointer for strings.
TEST(TerminfoParse, ReadsLegacyFormat) {
    auto b = TerminfoBuilder::ansi();
    // Number slots 0, 1 and 2 are read back as "cols", "it" and "lines". Slot 1 is not set here,
    // so the builder's fill value is what makes "it" absent.
    b.flag(testing::kAutoMarginSlot).flag(0, 0).number(0, 80).number(2, testing::kCancelled);
    b.string(testing::kBoldSlot, "\x1b[1m");
    auto desc = parse_terminfo(b.build());

    EXPECT_EQ(desc.names, (std::vector<std::string>{"test-term", "a terminal for tests"}));
    EXPECT_TRUE(desc.has_flag("am"));
    EXPECT_FALSE(desc.has_flag("bw"));
    EXPECT_EQ(desc.number("cols"), 80);
    EXPECT_EQ(desc.number("lines"), std::nullopt);  // cancelled
    EXPECT_EQ(desc.number("it"), std::nullopt);     // absent
    EXPECT_EQ(desc.number("colors"), 8);
    // A missing string is reported as a null pointer, so the test has to stop here before the
    // pointer is followed.
    ASSERT_NE(desc.string("setaf"), nullptr);
    EXPECT_EQ(*desc.string("setaf"), "\x1b[3%p1%dm");
    EXPECT_EQ(*desc.string("bold"), "\x1b[1m");
    // The slot of "op" lies inside the string section, because setab at slot 360 stretched it.
    // This therefore checks an offset of -1, not a slot past the end.
    EXPECT_EQ(desc.string("op"), nullptr);
}

// 0x1000000 is 2^24, whose low 16 bits are all 0, so a reader that took only two bytes per number
// would not return it.
TEST(TerminfoParse, ReadsThirtyTwoBitNumbers) {
    auto b = TerminfoBuilder::ansi(0x1000000);
    // Setting this after ansi() is fine, because the width is chosen only when build() writes the
    // numbers.
    b.wide_numbers = true;
    b.number(0, 132);
    auto desc = parse_terminfo(b.build());
    EXPECT_EQ(desc.number("colors"), 0x1000000);
    EXPECT_EQ(desc.number("cols"), 132);
}

TEST(TerminfoParse, LegacyNumbersAreSixteenBits) {
    // In the legacy format the bytes of a 32-bit number would be two separate numbers.
    auto b = TerminfoBuilder::ansi(256);
    auto desc = parse_terminfo(b.build());
    EXPECT_EQ(desc.number("colors"), 256);
}

TEST(TerminfoParse, ReadsExtendedCapabilities) {
    // Both widths run through the same checks, because the extended numbers use the width that the
    // legacy magic number selects.
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
        auto b = TerminfoBuilder::ansi();
        b.wide_numbers = wide;
        // "odd" and its NUL bring the header to 16 bytes, which is even. The odd size comes from
        // the string table: 10 + 10 + 5 = 25 bytes for setaf, setab and sgr0.
        b.names = "odd";  // an odd-sized legacy part needs padding before the extension
        b.extended = true;
        b.ext_booleans = {{"AX", 1}, {"XT", 0}};
        b.ext_numbers = {{"U8", 1}, {"CO", wide ? 70000 : 7000}, {"NO", testing::kAbsent}};
        // The absent string sits between two present ones on purpose: it has a name but no table
        // entry. A reader that miscounted would give "Se" the wrong text or look for the names in
        // the wrong place.
        b.ext_strings = {{"Ss", "\x1b[%p1%d q"}, {"Zz", std::nullopt}, {"Se", "\x1b[2 q"}};
        auto desc = parse_terminfo(b.build());

        EXPECT_TRUE(desc.has_flag("AX"));
        EXPECT_FALSE(desc.has_flag("XT"));
        EXPECT_EQ(desc.number("CO"), wide ? 70000 : 7000);
        EXPECT_EQ(desc.number("NO"), std::nullopt);
        ASSERT_NE(desc.string("Ss"), nullptr);
        EXPECT_EQ(*desc.string("Ss"), "\x1b[%p1%d q");
        EXPECT_EQ(desc.string("Zz"), nullptr);
        ASSERT_NE(desc.string("Se"), nullptr);
        EXPECT_EQ(*desc.string("Se"), "\x1b[2 q");
        EXPECT_EQ(*desc.string("setaf"), "\x1b[3%p1%dm");
    }
}

// Cuts a legacy and an extended file at each length short of the full one. A reader that trusts a
// size field without checking the bytes left would fail here.
TEST(TerminfoParse, EveryTruncationIsRejected) {
    auto legacy = TerminfoBuilder::ansi();
    auto extended = legacy;
    extended.extended = true;
    extended.ext_strings = {{"Ss", "\x1b[%p1%d q"}};
    for (const auto& b : {legacy, extended}) {
        auto bytes = b.build();
        // The legacy part is 44 + 28 + 722 + 25 = 819 bytes, so the extension starts at 820 after
        // one NUL. Cuts at 819 and 820 leave a whole legacy file, without or with that NUL, and
        // are skipped.
        auto legacy_end = b.legacy_size();
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            // A file cut exactly where the extension would begin is a complete legacy file.
            if (b.extended && (size == legacy_end || size == legacy_end + 1)) {
                continue;
            }
            EXPECT_THROW(parse_terminfo(std::string_view(bytes).substr(0, size)),
                         TerminfoFormatError)
                << "size " << size;
        }
    }
}

// Overwrites the 16-bit field at `offset` of a built file.
std::string patched(std::string bytes, std::size_t offset, std::int16_t value) {
    // Writes the low byte first, like the builder. The string was taken by value, so the caller's
    // copy stays intact and can be patched again. The offset is not checked, so offset + 1 must
    // lie inside the file.
    auto v = static_cast<std::uint16_t>(value);
    bytes[offset] = static_cast<char>(v & 0xFFU);
    bytes[offset + 1] = static_cast<char>(v >> 8U);
    return bytes;
}

TEST(TerminfoParse, RejectsHostileFiles) {
    auto base = TerminfoBuilder::ansi();
    auto good = base.build();
    // The string offsets start after header, names, booleans (none), padding and numbers.
    std::size_t names_end = 12 + base.names.size() + 1;
    // With the default names this is 43 + 1 + 28 = 72: the header and names, one padding byte, and
    // 14 numbers of two bytes. The sum must follow the layout that the builder writes.
    std::size_t strings_at = names_end + names_end % 2 + 2 * base.numbers.size();
    std::size_t setaf_offset_at = strings_at + 2 * testing::kSetafSlot;
    // Adds up the table size as the builder does, one NUL per present string. The result, 25, is
    // the first offset that lies outside the table.
    std::size_t table_bytes = 0;
    for (const auto& value : base.strings) {
        table_bytes += value ? value->size() + 1 : 0;
    }
    auto table_size = static_cast<std::int16_t>(table_bytes);

    auto no_nul_names = good;
    // The names size still covers this byte, so the names field is complete but no longer ends in
    // a NUL.
    no_nul_names[12 + base.names.size()] = 'x';

    auto unterminated = base;
    unterminated.strings.assign(1, std::string("abc"));
    auto unterminated_bytes = unterminated.build();
    unterminated_bytes.pop_back();  // the table's last NUL
    // The header field at offset 10 is the table size. It has to drop from 4 to 3 along with the
    // removed byte, or the file would be rejected for being too short and the unterminated string
    // would not be reached.
    unterminated_bytes = patched(unterminated_bytes, 10, 3);

    auto bad_ext = base;
    bad_ext.extended = true;
    bad_ext.ext_booleans = {{"AX", 1}};
    auto bad_ext_bytes = bad_ext.build();
    // The only name offset sits right before the 3-byte table "AX\0".
    bad_ext_bytes = patched(bad_ext_bytes, bad_ext_bytes.size() - 3 - 2, -1);
    // Offset 3 equals the table size, so it points just past "AX\0". The file is built anew
    // because bad_ext_bytes already carries the other patch; only its length, which is the same,
    // is reused.
    auto ext_name_out_of_range = patched(bad_ext.build(), bad_ext_bytes.size() - 3 - 2, 3);

    // Apart from the empty input, each case damages one thing in a file that is otherwise well
    // formed. In the last one, the four NULs are one padding byte and three bytes of a ten-byte
    // extended header.
    const std::map<std::string, std::string> cases{
        {"empty", ""},
        {"wrong magic", patched(good, 0, 0x1234)},
        {"byte-swapped magic", patched(good, 0, 0x1A01)},
        {"negative names size", patched(good, 2, -5)},
        {"negative string count", patched(good, 8, -1)},
        {"huge table size", patched(good, 10, 0x7FFF)},
        {"names without NUL", no_nul_names},
        {"string offset past table", patched(good, setaf_offset_at, 0x7000)},
        {"string offset at table end", patched(good, setaf_offset_at, table_size)},
        {"unterminated string", unterminated_bytes},
        {"extension without a name", bad_ext_bytes},
        {"extension name past table", ext_name_out_of_range},
        {"extension header cut short", good + std::string(4, '\0')},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_THROW(parse_terminfo(bytes), TerminfoFormatError) << what;
    }
}

TEST(TerminfoParse, ToleratesCapabilitiesBeyondTheKnownOnes) {
    // A newer database may add slots at the end of each section.
    auto b = TerminfoBuilder::ansi();
    // The sections grow to 61, 51 and 501 entries. Finding "colors" afterwards requires the reader
    // to step over sections by the counts in the file, not by the number of names it knows.
    b.flag(60).number(50, 3).string(500, "new");
    auto desc = parse_terminfo(b.build());
    EXPECT_EQ(desc.number("colors"), 8);
}

// Every file of the installed database must parse; a few known ones are checked in detail.
TEST(TerminfoParse, ReadsTheInstalledDatabase) {
    std::size_t files = 0;
    testing::for_each_installed_description([&](const char*, const fs::path& file) {
        ++files;
        EXPECT_TRUE(read_terminfo_file(file).has_value()) << file;
    });
    // Without a database the loop checks nothing, so the test reports a skip rather than a pass.
    if (files == 0) {
        GTEST_SKIP() << "no terminfo database installed";
    }
}

TEST(TerminfoParse, ReadsAnInstalledDirectColorDescription) {
    const fs::path path = "/usr/share/terminfo/x/xterm-direct";
    if (!fs::exists(path)) {
        GTEST_SKIP() << "xterm-direct is not installed";
    }
    auto desc = read_terminfo_file(path);
    ASSERT_TRUE(desc.has_value());
    EXPECT_EQ(desc->names.front(), "xterm-direct");
    EXPECT_EQ(desc->number("colors"), 0x1000000);
    EXPECT_TRUE(desc->has_flag("RGB"));
    ASSERT_NE(desc->string("setaf"), nullptr);
    // Only the presence of a conditional is checked, since the exact text belongs to the installed
    // database.
    EXPECT_NE(desc->string("setaf")->find("%?"), std::string::npos);
}

// A fresh directory per test, removed afterwards.
class TerminfoDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = platform::TempDir::create("runner_terminfo_test_");
        root_ = scratch_.path();
    }

    // Returns the full path so that tests can compare it with what the search finds. Empty parts
    // add nothing: install("", "", "secret", ...) writes directly under root_.
    fs::path install(const fs::path& dir, const std::string& sub, const std::string& name,
                     const std::string& bytes) {
        auto path = root_ / dir / sub / name;
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything reads it. Binary mode keeps newline bytes unchanged on Windows.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The returned function owns its copy of the map, so it may outlive the argument. It tells an
    // unset variable (nullopt) from one set to an empty string, which the search order depends on.
    EnvLookup env(std::map<std::string, std::string> vars) const {
        return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
            auto it = vars.find(std::string(name));
            if (it == vars.end()) {
                return std::nullopt;
            }
            return it->second;
        };
    }

    platform::TempDir scratch_;
    fs::path root_;
};

TEST_F(TerminfoDirs, SearchOrder) {
    using Dirs = std::vector<fs::path>;
    const Dirs system{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                      "/boot/system/data/terminfo"};
    Dirs with_home{"/home/u/.terminfo"};
    with_home.insert(with_home.end(), system.begin(), system.end());
    Dirs with_terminfo{"/ti"};
    // The lists build on each other: TERMINFO goes before the home directory, which goes before
    // the system directories.
    with_terminfo.insert(with_terminfo.end(), with_home.begin(), with_home.end());

    struct Case {
        const char* what;
        std::map<std::string, std::string> vars;
        Dirs expected;
    };
    // TERMINFO stays in front even when TERMINFO_DIRS is set. Each empty entry counts, so ":/a:"
    // splits into three and names the system directory twice; duplicates are kept.
    const std::vector<Case> cases{
        {"nothing set", {}, system},
        {"home", {{"HOME", "/home/u"}}, with_home},
        {"TERMINFO first", {{"HOME", "/home/u"}, {"TERMINFO", "/ti"}}, with_terminfo},
        {"TERMINFO_DIRS replaces home and system",
         {{"HOME", "/home/u"}, {"TERMINFO_DIRS", "/a:/b"}},
         {"/a", "/b"}},
        {"empty entries mean the system directory",
         {{"TERMINFO", "/ti"}, {"TERMINFO_DIRS", ":/a:"}},
         {"/ti", "/usr/share/terminfo", "/a", "/usr/share/terminfo"}},
        {"empty TERMINFO_DIRS", {{"TERMINFO_DIRS", ""}}, {"/usr/share/terminfo"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminfo_search_dirs(env(c.vars)), c.expected) << c.what;
    }
}

// One database directory, named by TERMINFO (a list could not carry a Windows drive letter);
// TERMINFO_DIRS keeps the installed database out.
TEST_F(TerminfoDirs, FindsBothFileNameForms) {
    auto bytes = TerminfoBuilder::ansi().build();
    auto by_char = install("ti", "x", "xt", bytes);
    // 78 is the hexadecimal code of "x", the first letter of the name.
    auto by_hex = install("ti", "78", "xh", bytes);
    auto lookup = env({{"TERMINFO", (root_ / "ti").string()}, {"TERMINFO_DIRS", "/nonexistent"}});
    EXPECT_EQ(find_terminfo_file("xt", lookup), by_char);
    EXPECT_EQ(find_terminfo_file("xh", lookup), by_hex);
    EXPECT_EQ(find_terminfo_file("xz", lookup), std::nullopt);
}

TEST_F(TerminfoDirs, FirstDirectoryWins) {
    auto bytes = TerminfoBuilder::ansi().build();
    // Both file name forms must be tried in one directory before the next is looked at. Trying the
    // letter form everywhere first would find the copy under "dirs".
    auto in_terminfo = install("ti", "78", "xt", bytes);  // hex form, but earlier directory
    install("dirs", "x", "xt", bytes);
    auto lookup = env({{"TERMINFO", (root_ / "ti").string()},
                       {"TERMINFO_DIRS", "/nonexistent:" + (root_ / "dirs").string()}});
    EXPECT_EQ(find_terminfo_file("xt", lookup), in_terminfo);
}

TEST_F(TerminfoDirs, HomeDirectoryIsSearched) {
    auto path = install("home/.terminfo", "x", "xt", TerminfoBuilder::ansi().build());
    EXPECT_EQ(find_terminfo_file("xt", env({{"HOME", (root_ / "home").string()}})), path);
}

TEST_F(TerminfoDirs, NamesThatLeaveTheDatabaseAreNotLookedUp) {
    // "../secret" would otherwise resolve to {dir}/./../secret, outside the database.
    install("", "", "secret", TerminfoBuilder::ansi().build());
    // On POSIX systems a path such as ti/./../secret resolves only if ti exists. Without this
    // directory the lookups would fail anyway, and the test would show nothing.
    fs::create_directories(root_ / "ti");
    auto lookup = env({{"TERMINFO", (root_ / "ti").string()}});
    // The backslash form matters on Windows, where it separates directories too.
    for (const char* name : {"", "../secret", "./../secret", ".\\..\\secret"}) {
        EXPECT_EQ(find_terminfo_file(name, lookup), std::nullopt) << name;
    }
}

TEST_F(TerminfoDirs, DescriptionFallbacks) {
    auto good = TerminfoBuilder::ansi().build();
    install("ti", "g", "good", good);
    // Twenty bytes hold the 12-byte header and only 8 bytes of the names, so the file is found but
    // does not parse.
    install("ti", "b", "broken", good.substr(0, 20));
    // Adding a full kMaxTerminfoFileSize bytes to a valid file puts it over the limit whatever
    // size the valid part has.
    install("ti", "h", "huge", good + std::string(kMaxTerminfoFileSize, '\0'));
    const std::string dir = (root_ / "ti").string();
    const std::string mintty = "mintty.exe";

    struct Case {
        const char* what;
        std::map<std::string, std::string> vars;
        std::optional<std::string> expected_setaf;  // nothing: no description
    };
    // The built-in description is used only if TERM is set, its file is missing or broken, and
    // MSYSCON is "mintty.exe". An unset TERM gives nothing even under mintty, and so does another
    // MSYSCON value.
    const std::vector<Case> cases{
        {"TERM unset", {{"TERMINFO", dir}}, std::nullopt},
        {"TERM unset under mintty", {{"TERMINFO", dir}, {"MSYSCON", mintty}}, std::nullopt},
        {"found", {{"TERMINFO", dir}, {"TERM", "good"}}, "\x1b[3%p1%dm"},
        {"missing", {{"TERMINFO", dir}, {"TERM", "none"}}, std::nullopt},
        {"missing under mintty",
         {{"TERMINFO", dir}, {"TERM", "none"}, {"MSYSCON", mintty}},
         "\x1b[3%p1%dm"},
        {"broken", {{"TERMINFO", dir}, {"TERM", "broken"}}, std::nullopt},
        {"broken under mintty",
         {{"TERMINFO", dir}, {"TERM", "broken"}, {"MSYSCON", mintty}},
         "\x1b[3%p1%dm"},
        {"oversized", {{"TERMINFO", dir}, {"TERM", "huge"}}, std::nullopt},
        {"other MSYSCON", {{"TERMINFO", dir}, {"TERM", "none"}, {"MSYSCON", "sh.exe"}}, {}},
    };
    for (const auto& c : cases) {
        auto desc = find_terminal_description(env(c.vars));
        // This must stop the test on a mismatch, because the expected text is dereferenced below
        // whenever a description was returned.
        ASSERT_EQ(desc.has_value(), c.expected_setaf.has_value()) << c.what;
        if (desc) {
            ASSERT_NE(desc->string("setaf"), nullptr) << c.what;
            EXPECT_EQ(*desc->string("setaf"), *c.expected_setaf) << c.what;
        }
    }
}

// The colour strings equal those of TerminfoBuilder::ansi(), which is why the fallback cases above
// expect the same setaf text from a file and from the built-in description.
TEST(TerminfoBuiltin, MinttyDescription) {
    auto desc = mintty_builtin_description();
    EXPECT_EQ(desc.number("colors"), 8);
    EXPECT_EQ(*desc.string("sgr0"), "\x1b[0m");
    EXPECT_EQ(*desc.string("bold"), "\x1b[1m");
    EXPECT_EQ(*desc.string("setaf"), "\x1b[3%p1%dm");
    EXPECT_EQ(*desc.string("setab"), "\x1b[4%p1%dm");
}

}  // namespace
}  // namespace runner
