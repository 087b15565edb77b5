// Text pieces of the JSON event stream: byte-wise string escaping and the exponent-free float form.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace runner {

// Appends `text` escaped for the inside of a JSON string. Works on bytes: quotation mark and
// backslash get a backslash, \b \t \n \f \r their short escapes, other controls and 0x7f a
// \u00xx escape with lower-case hex; every other byte, UTF-8 included, is copied unchanged.
void append_json_escaped(std::string& out, std::string_view text);
std::string json_escaped(std::string_view text);

// The shortest decimal text that reads back to `value`, never with an exponent and with no
// decimal point when the value is whole: 2 -> "2", 0.25 -> "0.25", 1e-9 -> "0.000000001".
std::string json_float(double value);

// A duration in seconds as the machine-readable reports count it: whole seconds plus the
// nanoseconds divided by 10^9.
double duration_seconds(std::chrono::nanoseconds d);

}  // namespace runner
