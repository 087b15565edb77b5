// Unit tests of what golden_live adds when a test fails: the switches and their errors, the
// update mode's file replacement, and the path of a failing JSON value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "failure_explanation.hpp"
#include "golden_settings.hpp"
#include "golden_update.hpp"
#include "json_view.hpp"
#include "runner/text_style.hpp"
#include "scratch_files.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// One environment and the settings it must give. Rows that expect an error expect all the switches
// off as well. `pending` comes last with a default so that most rows can leave it out, and the
// transparent comparison lets the map be searched with a string_view.
struct SettingsCase {
    std::map<std::string, std::string, std::less<>> env;
    bool details;
    bool update;
    bool keep;
    std::string error;  // empty: none
    bool pending = false;
};

// Each row is read through a lookup into its own map, so the variables of the process running the
// test play no part.
TEST(GoldenSettings, SwitchesAreStrictAndTheUpdateModeIsRefusedInCi) {
    const TempRoot root;
    const std::vector<SettingsCase> cases = {
        {{}, false, false, false, ""},
        {{{"GOLDEN_DETAILS", "1"}, {"GOLDEN_KEEP_SANDBOX", "1"}}, true, false, true, ""},
        {{{"GOLDEN_DETAILS", "0"}, {"GOLDEN_KEEP_SANDBOX", ""}, {"GOLDEN_UPDATE", ""}},
         false,
         false,
         false,
         ""},
        {{{"GOLDEN_DETAILS", "yes"}},
         false,
         false,
         false,
         "GOLDEN_DETAILS is `yes`, should be `1`, `0` or empty."},
        {{{"GOLDEN_UPDATE", "1"}, {"CI", ""}}, false, true, false, ""},
        {{{"GOLDEN_UPDATE", "0"}},
         false,
         false,
         false,
         "GOLDEN_UPDATE is `0`, should be `1`, `pending` or empty."},
        {{{"GOLDEN_UPDATE", "pending"}}, false, false, false, "", true},
        // Pending files change no golden file: a CI job may keep them as its artifacts.
        {{{"GOLDEN_UPDATE", "pending"}, {"CI", "true"}}, false, false, false, "", true},
        {{{"GOLDEN_UPDATE", "Pending"}},
         false,
         false,
         false,
         "GOLDEN_UPDATE is `Pending`, should be `1`, `pending` or empty."},
        {{{"GOLDEN_UPDATE", "1"}, {"CI", "true"}},
         false,
         false,
         false,
         "GOLDEN_UPDATE=1 is refused because CI is set (`true`): golden files are accepted on a "
         "developer's machine and committed, never rewritten by a CI run."},
        // A kept home comes with what failed in it.
        {{{"GOLDEN_KEEP_SANDBOX", "1"}}, true, false, true, ""},
        {{{"GOLDEN_KEEP_SANDBOX", "1"}, {"GOLDEN_DETAILS", "0"}}, true, false, true, ""},
        {{{"GOLDEN_DIR", "missing"}},
         false,
         false,
         false,
         "GOLDEN_DIR is `missing`, should be a directory of golden files: " +
             (root.path() / "missing").string() + " does not exist."},
        {{{"GOLDEN_DIR", "a-file"}},
         false,
         false,
         false,
         "GOLDEN_DIR is `a-file`, should be a directory of golden files: " +
             (root.path() / "a-file").string() + " is not a directory."},
    };
    // The rows hold only the text of this path, so it is enough that the file exists before the
    // loop reads them. `missing` is never made.
    write_all(root.path() / "a-file", "x");
    for (const SettingsCase& c : cases) {
        const GoldenSettings settings = read_golden_settings(
            [&c](std::string_view name) -> std::optional<std::string> {
                const auto it = c.env.find(name);
                // A name not in the map is unset, while one mapped to "" is set but empty; the
                // rows cover both.
                return it == c.env.end() ? std::nullopt : std::optional(it->second);
            },
            root.path());
        EXPECT_EQ(settings.details, c.details);
        EXPECT_EQ(settings.update, c.update);
        EXPECT_EQ(settings.pending, c.pending);
        EXPECT_EQ(settings.keep_sandbox, c.keep);
        // No error compares as the empty text, the way the rows write it.
        EXPECT_EQ(settings.error.value_or(""), c.error);
    }
}

TEST(GoldenSettings, ARelativeGoldenDirIsMadeAbsolute) {
    const TempRoot root;
    // Made before the settings are read, since a directory that does not exist is an error of its
    // own.
    make_dir(root.path() / "fork");
    const GoldenSettings settings = read_golden_settings(
        [](std::string_view name) -> std::optional<std::string> {
            return name == "GOLDEN_DIR" ? std::optional<std::string>("./fork/") : std::nullopt;
        },
        root.path());
    EXPECT_EQ(settings.error, std::nullopt);
    // Normalising drops the `./` but keeps the trailing slash, and paths with and without that
    // slash compare unequal, so the expected path carries it too.
    EXPECT_EQ(settings.golden_dir, (root.path() / "fork/").lexically_normal());
}

TEST(ReplaceGoldenFile, WritesOnlyChangesAndKeepsThePermissionBits) {
    const TempRoot root;
    const fs::path file = root.path() / "list_empty.stdout";
    write_all(file, "old\n");
#ifndef _WIN32
    // Group read without read for others is unlike the usual default for new files, so a
    // replacement that did not copy the bits would show. Windows has no such bits to compare.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    const fs::file_time_type written = fs::last_write_time(file);
    // The count runs on across calls, so only its growth from here is checked.
    const std::size_t before = golden_files_changed();

    // Equal content succeeds without a write: neither the count nor the file's time may move.
    EXPECT_EQ(replace_golden_file(file, "old\n"), std::error_code());
    EXPECT_EQ(golden_files_changed(), before);
    EXPECT_EQ(fs::last_write_time(file), written);

    EXPECT_EQ(replace_golden_file(file, "new\n"), std::error_code());
    EXPECT_EQ(golden_files_changed(), before + 1);
    EXPECT_EQ(read_all(file), "new\n");
#ifndef _WIN32
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    // Nothing is left beside it.
    std::vector<std::string> names;
    // The scratch directory held this one file, so a temporary file left over from the replacement
    // would appear as a second name.
    for (const fs::directory_entry& entry : fs::directory_iterator(root.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"list_empty.stdout"});
}

TEST(JsonPath, TheLastValueReadIsFoundInItsDocument) {
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(
        R"({"kind":"pick","options":[{"label":"a"},{"label":"b","odd key":[1]}]})");
    // The document itself has the empty path, which is different from the nothing returned below
    // for a value that is not in it.
    EXPECT_EQ(json_path_of(document, document), "");
    EXPECT_EQ(json_path_of(document, document["options"][1]), "options[1]");
    // A key with a blank in it cannot follow a dot, so it is quoted inside brackets.
    EXPECT_EQ(json_path_of(document, document["options"][1]["odd key"]), "options[1][\"odd key\"]");
    EXPECT_EQ(json_path_of(document, nlohmann::ordered_json()), std::nullopt);
    (void)field(document["options"][1], "label");
    // Addresses are compared: the record must point into the document itself, as a copy would have
    // no path there.
    EXPECT_EQ(last_json_read().from, &document["options"][1]);
    EXPECT_EQ(last_json_read().key, "label");
    // A key that is not found is recorded too, so that a failure about a missing value can still
    // name it.
    EXPECT_FALSE(has_key(document, "body_addendum"));
    EXPECT_EQ(last_json_read().key, "body_addendum");
}

// The comparison of a value read is kept with the read, and a new read forgets it.
TEST(JsonPath, AComparisonIsKeptUntilTheNextRead) {
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(R"({"kind":"auto"})");
    // The comparison is false, yet it must leave "pick" in the record of the read.
    EXPECT_FALSE(field(document, "kind") == "pick");
    EXPECT_EQ(last_json_read().compared_with, "pick");
    (void)lookup(document, "options");
    // Looking up an absent key is a new read as well; a comparison left standing would be shown
    // against the wrong key.
    EXPECT_EQ(last_json_read().compared_with, std::nullopt);
}

// A missing text: what was looked for, and the stream around its closest line, marked.
TEST(MissingText, ShowsTheTextsAndTheClosestLineAmongItsNeighbours) {
    std::string stream;
    for (int i = 1; i <= 9; ++i) {
        stream += "line " + std::to_string(i) + "\n";
    }
    stream += "No online agents. Pass --all\n";
    // take_styles separates the styling from the text, which can then be compared as plain
    // characters.
    EXPECT_EQ(runner::take_styles(
                  explain_missing_text("stderr", stream, {"No online live agents.", "Usage"}))
                  .text,
              "stderr should contain: No online live agents.\n"
              "stderr    or contain: Usage\n"
              "stderr, its line 10 the most like it (>):\n"
              "  | line 7\n  | line 8\n  | line 9\n> | No online agents. Pass --all\n");
    // The stream has a tab where the wanted text has a blank; printed as `\t`, the difference can
    // be seen.
    const runner::StyledText marked =
        runner::take_styles(explain_missing_text("stdout", "a\tb\nx\n", {"a b"}));
    EXPECT_EQ(marked.text,
              "stdout should contain: a b\nstdout, its line 1 the most like it (>):\n"
              "> | a\\tb\n  | x\n");
    ASSERT_EQ(marked.spans.size(), 1U);
    // The span's offsets count in the text with the styling already taken out, and they cover the
    // marked line without its line break.
    EXPECT_EQ(
        marked.text.substr(marked.spans[0].begin, marked.spans[0].end - marked.spans[0].begin),
        "> | a\\tb");
    // An empty stream has no closest line, so there is nothing to mark and the result is compared
    // without take_styles.
    EXPECT_EQ(explain_missing_text("stdout", "", {"x"}),
              "stdout should contain: x\nstdout is empty\n");
}

TEST(JsonMismatch, TheExpectedValueBesideTheFoundOne) {
    const nlohmann::ordered_json found = nlohmann::ordered_json::parse(R"({"a":[1,"x"]})");
    // Both values are printed as JSON, so the text "pick" keeps its quotes while the number 3
    // below has none.
    EXPECT_EQ(runner::take_styles(explain_json_mismatch("options[0]", &found, "pick")).text,
              "failing value: options[0]\n  expected: \"pick\"\n     found: {\"a\":[1,\"x\"]}\n");
    // A null pointer means that no value was there, which is not the same as finding a JSON null.
    EXPECT_EQ(explain_json_mismatch("kind", nullptr, 3),
              "failing value: kind\n  expected: 3\n     found: nothing (no such value)\n");
}

TEST(IndentedJson, IndentsAndCuts) {
    const nlohmann::ordered_json document =
        nlohmann::ordered_json::parse(R"({"b":1,"a":[true,{}],"c":[]})");
    // Keys stay in the order they were parsed, b, a, c, and empty containers stay on one line.
    EXPECT_EQ(indented_json(document, 4096),
              "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    {}\n  ],\n  \"c\": []\n}");
    // The brace, the line break, two blanks and `"b": 1` come to exactly 10 bytes; the note about
    // the cut is added beyond the limit.
    EXPECT_EQ(indented_json(document, 10), "{\n  \"b\": 1\n[... cut after 10 bytes]");
    // Nesting 5000 deep tests the limit on depth. At two more blanks a level, the indentation
    // alone would fill 1 << 20 bytes after roughly a thousand levels, so the `[…]` has to come
    // before that.
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    const std::string shown = indented_json(nlohmann::ordered_json::parse(deep), 1 << 20);
    EXPECT_NE(shown.find("[\u2026]"), std::string::npos);
}

}  // namespace
}  // namespace golden
