// Per-test output capture: a buffer attached to the test's thread (and the threads it starts)
// that receives runner::print, runner::eprint, std::cout, std::cerr and C stdio (printf, puts,
// fwrite to stdout or stderr). Threads started otherwise than by runner::start_thread, and child
// processes, write to the console.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace runner {

class CaptureBuffer {
  public:
    void append(std::string_view bytes);
    std::string take();

  private:
    std::mutex mutex_;
    std::string bytes_;
};

// The capture of the calling thread, or null when its output goes to the console.
std::shared_ptr<CaptureBuffer> thread_capture();
void set_thread_capture(std::shared_ptr<CaptureBuffer> capture);

// Routes std::cout, std::cerr and the C library's stdout and stderr through the calling thread's
// capture. Idempotent; call once before any test thread starts.
void install_stream_capture();

}  // namespace runner
