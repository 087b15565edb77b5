// Styles that a failure's details can give parts of their text (a diff's removed and added
// lines, a highlighted line), carried beside the text so that only a report that shows colours
// shows them, and every other reader gets the plain bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

enum class TextStyle : unsigned char {
    removed,         // a line taken out
    added,           // a line put in
    removed_change,  // the part of a removed line that its added partner changed
    added_change,    // the part of an added line that differs from its removed partner
    highlight,       // a line the reader is pointed to
};

// A styled part of a text: bytes [begin, end).
struct StyleSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    TextStyle style = TextStyle::highlight;
};

// `text` marked with `style` for a details text: the marks are two control bytes (0x1E and the
// style, 0x1F at the end) that the runner takes out again when it writes the details. `text`
// must hold neither byte: details show their inputs through visible_line, which escapes both.
std::string styled(std::string_view text, TextStyle style);

struct StyledText {
    std::string text;  // without the marks
    std::vector<StyleSpan> spans;
};

// The text of a marked details text without its marks, and where the marks were. Spans do not
// nest: a mark inside a marked part ends the outer one there.
StyledText take_styles(std::string_view marked);

}  // namespace runner
