// Chooses the output sink and the use of colour.
#include "term/output_sink_choice.hpp"

#include "platform/console_output.hpp"
#include "term/plain_sink.hpp"
#include "term/terminal_sink.hpp"
#include "term/terminfo.hpp"
#ifdef _WIN32
#include "term/windows_console_sink.hpp"
#endif

namespace runner {

std::unique_ptr<OutputSink> make_output_sink(const EnvLookup& env, bool use_color, std::FILE* out) {
    if (!use_color) {
        return std::make_unique<PlainSink>(out);
    }
    if (auto description = find_terminal_description(env)) {
        // A Windows console shows escapes as text unless told to interpret them.
        platform::use_console_escapes(out);
        return std::make_unique<TerminalSink>(std::move(*description), out);
    }
#ifdef _WIN32
    return make_windows_console_sink(out);
#else
    return std::make_unique<PlainSink>(out);
#endif
}

bool decide_use_color(ColorChoice choice, bool no_capture, bool stdout_is_terminal) {
    switch (choice) {
        case ColorChoice::always:
            return true;
        case ColorChoice::never:
            return false;
        case ColorChoice::auto_:
            break;
    }
    // Reached only for `auto_`; the other two choices have already returned.
    return !no_capture && stdout_is_terminal;
}

}  // namespace runner
