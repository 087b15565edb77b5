// Fuzzes the compiled terminfo reader with arbitrary files, and the colour sequences of every
// description it accepts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "term/terminal_sink.hpp"
#include "term/terminfo.hpp"

// Malformed input may only raise the two exception types caught here; any other escapes and stops
// the fuzzer as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Opened once per process and shared by all inputs, so repeated calls don't use up file
    // descriptors.
    static std::FILE* const sink_out = std::fopen("/dev/null", "w");
    runner::TerminfoDescription desc;
    try {
        desc = runner::parse_terminfo(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const runner::TerminfoFormatError&) {
        return 0;
    }
    runner::TerminalSink sink(std::move(desc), sink_out);
    for (runner::Color color : {1U, 2U, 3U, 6U, 9U}) {
        // Caught per colour, so one failed expansion still lets the remaining colours and the
        // reset run.
        try {
            sink.set_color(color);
        } catch (const runner::TermParamError&) {
        }
    }
    try {
        sink.reset();
    } catch (const runner::TermParamError&) {
    }
    return 0;
}
