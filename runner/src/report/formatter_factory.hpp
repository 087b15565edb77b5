// Chooses the report formatter for the run's format, with the flushing its sink wants.
#pragma once

#include <memory>

#include "report/report.hpp"
#include "term/output_sink.hpp"

namespace runner {

std::unique_ptr<Formatter> make_formatter(OutputSink& sink, const FormatterSettings& settings);

}  // namespace runner
