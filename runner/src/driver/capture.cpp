// Capture works by thread: each test thread carries a pointer to its buffer; writes made while
// it is set go there, all others go to the console unchanged. The C++ streams and the C library's
// stdout and stderr are both routed this way.
#include "driver/capture.hpp"

#include <cstdio>
#include <ios>
#include <streambuf>
#include <utility>

#include "core/standard_streams.hpp"
#include "platform/stdio_divert.hpp"
#include "runner/print.hpp"

namespace runner {
namespace {

// A plain pointer, set only while a test runs: a thread-local object with a destructor is
// destroyed after the thread's storage is released on some systems (mingw-w64), and a thread
// then pays no thread-exit registration for it. Whoever sets it keeps the buffer alive.
thread_local CaptureBuffer* t_capture = nullptr;

// Unbuffered, so every write is routed by the thread that makes it.
class RoutingStreambuf : public std::streambuf {
  public:
    explicit RoutingStreambuf(std::streambuf* console) : console_(console) {}

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (t_capture != nullptr) {
            t_capture->append(std::string_view(s, static_cast<std::size_t>(n)));
            return n;
        }
        return console_->sputn(s, n);
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    int sync() override { return t_capture != nullptr ? 0 : console_->pubsync(); }

  private:
    std::streambuf* console_;
};

void write_console(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// The C library's printing goes where runner::print would.
bool route_c_stdio(platform::StdStream, std::string_view bytes) {
    if (t_capture != nullptr) {
        t_capture->append(bytes);
        return true;
    }
    return false;
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    bytes_.append(bytes);
}

std::string CaptureBuffer::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(bytes_, {});
}

CaptureBuffer* thread_capture() {
    return t_capture;
}

void set_thread_capture(CaptureBuffer* capture) {
    t_capture = capture;
}

void install_stream_capture() {
    // Counted by the C++ library: the first one constructs the standard streams, later ones (and
    // those of programs that include <iostream>) find them made.
    static const std::ios_base::Init streams;
    // Leaked on purpose: the streams may be used until the very end of the process.
    static RoutingStreambuf* out = [] {
        auto* buf = new RoutingStreambuf(std::cout.rdbuf());
        std::cout.rdbuf(buf);
        return buf;
    }();
    static RoutingStreambuf* err = [] {
        auto* buf = new RoutingStreambuf(std::cerr.rdbuf());
        std::cerr.rdbuf(buf);
        return buf;
    }();
    (void)out;
    (void)err;
    platform::divert_c_stdio(&route_c_stdio);
}

void print(std::string_view text) {
    if (t_capture != nullptr) {
        t_capture->append(text);
    } else {
        write_console(platform::console_stdout(), text);
    }
}

void eprint(std::string_view text) {
    if (t_capture != nullptr) {
        t_capture->append(text);
    } else {
        write_console(platform::console_stderr(), text);
    }
}

std::jthread start_thread(std::function<void()> body) {
    // The new thread owns a share of the buffer: it may outlive the test that started it.
    std::shared_ptr<CaptureBuffer> capture = t_capture ? t_capture->shared_from_this() : nullptr;
    return std::jthread([capture = std::move(capture), body = std::move(body)] {
        t_capture = capture.get();
        body();
        set_thread_capture(nullptr);
    });
}

}  // namespace runner
