// Per-test output capture: a buffer attached to the test's thread (and the threads it starts)
// that receives runner::print, runner::eprint, std::cout, std::cerr, std::clog, the wide streams
// (as UTF-8) and C stdio (printf, puts, fwrite to stdout or stderr). Threads started otherwise than
// by runner::start_thread, and child processes, write to the console.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text_style.hpp"

namespace runner {

// Held by the test's context (driver/test_context.hpp), which the threads it starts share.
class CaptureBuffer {
  public:
    void append(std::string_view bytes);
    // `text` with its styled parts (spans relative to `text`), for a console that shows them.
    void append_styled(const StyledText& text);
    std::string take();
    // The styled parts of what take() returned (call after it).
    std::vector<StyleSpan> take_styles();

  private:
    std::mutex mutex_;
    std::string bytes_;
    std::vector<StyleSpan> styles_;
};

// The capture of the calling thread's test, or null when its output goes to the console.
CaptureBuffer* thread_capture();

// Routes std::cout, std::cerr and the C library's stdout and stderr through the calling thread's
// capture. Idempotent; call once before any test thread starts.
void install_stream_capture();

}  // namespace runner
