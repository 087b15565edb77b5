// Text pieces of the JUnit document: attribute escaping and captured output as CDATA sections.
#pragma once

#include <string>
#include <string_view>

namespace runner {

// Escapes `text` for an attribute value between double quotation marks, keeping the document on
// one line: a line feed becomes "&#xA;".
std::string xml_attribute(std::string_view text);

// Turns captured output into CDATA sections joined by "&#xA;" where the line feeds were, so that
// a parser reads back the output exactly while the document stays on one line.
std::string xml_cdata(std::string_view captured);

}  // namespace runner
