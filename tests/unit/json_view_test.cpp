// Unit tests of the JSON views the checks read: debug and compact renderings, and text equality.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "failure_capture.hpp"
#include "json_parse.hpp"
#include "json_view.hpp"
#include "platform/thread.hpp"
#include "runner/assert.hpp"

namespace golden {
namespace {

using nlohmann::ordered_json;

// Checks the text that JSON values are shown as and how a looked-up field compares with plain
// text. Small documents go through debug_string one by one, a very deep one goes through both
// renderings on a small stack, and the last test covers equality and the message of a failed
// assertion.
TEST(JsonRendering, UsesTheDebugForms) {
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
        // An ordered_json keeps keys in the order of the text, which is why the last case expects
        // "z" ahead of "a".
        const ordered_json value = ordered_json::parse(text);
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
    // The stack of 128 KiB leaves about 26 bytes for each of the 5,000 levels, too little for a
    // call per level. The lambda writes to locals of the test by reference, so the join must come
    // before they are read.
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
    // The cut falls at the 65th array: 64 are opened in full, the next shows an ellipsis in place
    // of its content, and 64 brackets close the outer ones.
    expected += "Array [\u2026]" + std::string(64, ']');
    EXPECT_EQ(shown, expected);
}

TEST(JsonRendering, TextEqualityNeedsAStringWithThatContent) {
    const ordered_json doc = ordered_json::parse(R"({"kind":"auto","n":3,"z":null,"e":""})");
    EXPECT_TRUE(field(doc, "kind") == "auto");
    EXPECT_FALSE(field(doc, "kind") == "Auto");
    EXPECT_FALSE(field(doc, "n") == "3");
    EXPECT_FALSE(field(doc, "z") == "null");
    // A missing key is not the same as an empty string, though the next line shows that a present
    // empty string does equal "".
    EXPECT_FALSE(field(doc, "missing") == "");
    EXPECT_TRUE(field(doc, "e") == "");
    const ordered_json array = ordered_json::parse("[1]");
    // Looking up a key in something that isn't an object gives a null view and doesn't fail.
    EXPECT_EQ(debug_string(field(array, "kind")), "Null");

    EXPECT_EQ(failure_of([&] { runner::assert_eq(field(doc, "n"), "auto"); }),
              "assertion `left == right` failed\n  left: Number(3)\n right: \"auto\"");
}

}  // namespace
}  // namespace golden
