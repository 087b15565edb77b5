// Per-test output capture: a buffer attached to the test's thread (and the threads it starts)
// that receives runner::print, runner::eprint, std::cout, std::cerr, std::clog, the wide streams
// (as UTF-8) and C stdio (printf, puts, fwrite to stdout or stderr). Threads started otherwise than
// by runner::start_thread, and child processes, write to the console.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runner/text_style.hpp"

namespace runner {

// Always made with std::make_shared: threads a test starts share the buffer of their parent.
class CaptureBuffer : public std::enable_shared_from_this<CaptureBuffer> {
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

// The capture of the calling thread, or null when its output goes to the console. Whoever sets
// one keeps it alive while it is set; a plain pointer, so that a thread's start and end pay no
// reference counting or thread-exit registration for it.
CaptureBuffer* thread_capture();
void set_thread_capture(CaptureBuffer* capture);

// Routes std::cout, std::cerr and the C library's stdout and stderr through the calling thread's
// capture. Idempotent; call once before any test thread starts.
void install_stream_capture();

}  // namespace runner
