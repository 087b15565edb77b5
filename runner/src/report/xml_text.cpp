// XML attribute escaping and the CDATA conversion of captured output.
#include "report/xml_text.hpp"

#include <cstddef>

#include "runner/text.hpp"

namespace runner {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start);
    text = std::move(out);
}

// XML 1.0 cannot carry most C0 controls nor U+FFFE and U+FFFF, not even as character
// references; a test that prints an escape sequence would otherwise make the whole document
// unreadable. Such characters become U+FFFD, like invalid UTF-8. Expects valid UTF-8.
std::string xml_chars_only(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            out.append(kReplacement);
        } else if (byte == 0xEF && text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
                   (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            out.append(kReplacement);
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

// Only what a double-quoted value needs: '&', '<' and '"', and the white space that parsers
// would otherwise normalise.
std::string xml_attribute(std::string_view text) {
    const std::string clean = xml_chars_only(to_text_lossy(text));
    std::string out;
    out.reserve(clean.size());
    for (const char c : clean) {
        switch (c) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '"':
                out.append("&quot;");
                break;
            case '\n':
                out.append("&#xA;");
                break;
            // Parsers turn a literal tab or carriage return in an attribute into a space.
            case '\t':
                out.append("&#x9;");
                break;
            case '\r':
                out.append("&#xD;");
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::string xml_cdata(std::string_view captured) {
    std::string text = xml_chars_only(to_text_lossy(captured));
    // The order matters: each step works on the result of the one before, and the empty
    // sections are removed before the outer wrapping can create one of its own.
    replace_all(text, "]]>", "]]]]><![CDATA[>");
    replace_all(text, "<?", "<]]><![CDATA[?");
    replace_all(text, "\n", "]]>&#xA;<![CDATA[");
    replace_all(text, "<![CDATA[]]>", "");
    return "<![CDATA[" + text + "]]>";
}

}  // namespace runner
