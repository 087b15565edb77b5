// Chooses the report formatter for the run's format.
#include "report/json_formatter.hpp"
#include "report/junit_formatter.hpp"
#include "report/pretty_formatter.hpp"
#include "report/report.hpp"
#include "report/terse_formatter.hpp"

namespace runner {

std::unique_ptr<Formatter> make_formatter(OutputSink& sink, const FormatterSettings& settings) {
    switch (settings.format) {
        case Format::terse:
            return std::make_unique<TerseFormatter>(sink, settings);
        case Format::json:
            return std::make_unique<JsonFormatter>(sink, settings);
        case Format::junit:
            return std::make_unique<JunitFormatter>(sink, settings);
        case Format::pretty:
            break;
    }
    return std::make_unique<PrettyFormatter>(sink, settings);
}

}  // namespace runner
