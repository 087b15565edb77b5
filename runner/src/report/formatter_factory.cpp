#include "report/formatter_factory.hpp"

#include "report/flush_per_event.hpp"
#include "report/json_formatter.hpp"
#include "report/junit_formatter.hpp"
#include "report/pretty_formatter.hpp"
#include "report/terse_formatter.hpp"

namespace runner {

// Builds the formatter that settings.format asks for over the given sink, which must outlive it.
// JSON and JUnit are returned as they are because they flush the sink themselves, while terse and
// pretty go on to the flush decision at the end.
std::unique_ptr<Formatter> make_formatter(OutputSink& sink, const FormatterSettings& settings) {
    std::unique_ptr<Formatter> console;
    switch (settings.format) {
        case Format::json:
            return std::make_unique<JsonFormatter>(sink, settings);
        case Format::junit:
            return std::make_unique<JunitFormatter>(sink, settings);
        case Format::terse:
            console = std::make_unique<TerseFormatter>(sink, settings);
            break;
        case Format::pretty:
            console = std::make_unique<PrettyFormatter>(sink, settings);
            break;
    }
    // With this set the console formatter already flushes as it writes, so the wrapper would only
    // add empty flushes.
    if (settings.flush_each_piece) {
        return console;
    }
    return std::make_unique<FlushPerEvent>(std::move(console), sink);
}

}  // namespace runner
