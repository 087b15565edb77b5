// Choosing the output sink at the start of a run, and whether reports use colour at all.
#pragma once

#include <cstdio>
#include <memory>

#include "core/options.hpp"
#include "term/output_sink.hpp"

namespace runner {

// A terminfo terminal when TERM names a usable description (or the built-in one under
// mintty), on Windows otherwise the console, else plain standard output. Without colour every
// sink writes the same bytes, so the terminal is not looked up at all.
std::unique_ptr<OutputSink> make_output_sink(const EnvLookup& env, bool use_color, std::FILE* out);

// "always" and "never" decide alone; "auto" colours only a terminal, and never while test
// output goes straight to it.
bool decide_use_color(ColorChoice choice, bool no_capture, bool stdout_is_terminal);

}  // namespace runner
