// Capture works by thread: each test thread carries a pointer to its buffer; writes made while
// it is set go there, all others go to the console unchanged. The C++ streams and the C library's
// stdout and stderr are both routed this way.
#include "driver/capture.hpp"

#include <ios>
#include <streambuf>
#include <utility>

#include "core/standard_streams.hpp"
#include "driver/test_context.hpp"
#include "platform/fork_child.hpp"
#include "platform/stdio_divert.hpp"
#include "runner/text.hpp"

namespace runner {
namespace {

// Unbuffered, so every write is routed by the thread that makes it.
class RoutingStreambuf : public std::streambuf {
  public:
    explicit RoutingStreambuf(std::streambuf* console) : console_(console) {}

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (CaptureBuffer* const capture = thread_capture()) {
            capture->append(std::string_view(s, static_cast<std::size_t>(n)));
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
    int sync() override { return thread_capture() != nullptr ? 0 : console_->pubsync(); }

  private:
    std::streambuf* console_;
};

// The wide streams (std::wcout, std::wcerr, std::wclog) into the capture as UTF-8 (from UTF-32,
// or UTF-16 where wchar_t has 16 bits; what is no character becomes U+FFFD).
class WideRoutingStreambuf : public std::wstreambuf {
  public:
    explicit WideRoutingStreambuf(std::wstreambuf* console) : console_(console) {}

  protected:
    std::streamsize xsputn(const wchar_t* s, std::streamsize n) override {
        CaptureBuffer* const capture = thread_capture();
        if (capture == nullptr) {
            return console_->sputn(s, n);
        }
        std::string bytes;
        for (std::streamsize i = 0; i < n; ++i) {
            const auto unit = static_cast<char32_t>(s[i]);
            if constexpr (sizeof(wchar_t) == 2) {
                if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < n) {
                    const auto low = static_cast<char32_t>(s[i + 1]);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        append_utf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        ++i;
                        continue;
                    }
                }
            }
            append_utf8(bytes, unit);
        }
        capture->append(bytes);
        return n;
    }
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) {
            return traits_type::not_eof(ch);
        }
        const wchar_t c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    int sync() override { return thread_capture() != nullptr ? 0 : console_->pubsync(); }

  private:
    std::wstreambuf* console_;
};

template <class Stream, class Buffer>
void route(Stream& stream) {
    stream.rdbuf(new Buffer(stream.rdbuf()));
}

// The C library's printing goes where runner::print would.
bool route_c_stdio(platform::StdStream, std::string_view bytes) {
    if (CaptureBuffer* const capture = thread_capture()) {
        capture->append(bytes);
        return true;
    }
    return false;
}

}  // namespace

void CaptureBuffer::append(std::string_view bytes) {
    const std::lock_guard lock(mutex_);
    bytes_.append(bytes);
}

void CaptureBuffer::append_styled(const StyledText& text) {
    const std::lock_guard lock(mutex_);
    const std::size_t at = bytes_.size();
    bytes_.append(text.text);
    for (const StyleSpan& span : text.spans) {
        styles_.push_back({at + span.begin, at + span.end, span.style});
    }
}

std::string CaptureBuffer::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(bytes_, {});
}

std::vector<StyleSpan> CaptureBuffer::take_styles() {
    const std::lock_guard lock(mutex_);
    return std::exchange(styles_, {});
}

CaptureBuffer* thread_capture() {
    const TestContext* const test = thread_test();
    return test != nullptr ? test->capture.get() : nullptr;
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
    // std::clog and the wide streams have buffers of their own.
    static const bool others = [] {
        route<std::ostream, RoutingStreambuf>(std::clog);
        route<std::wostream, WideRoutingStreambuf>(std::wcout);
        route<std::wostream, WideRoutingStreambuf>(std::wcerr);
        route<std::wostream, WideRoutingStreambuf>(std::wclog);
        return true;
    }();
    (void)others;
    platform::divert_c_stdio(&route_c_stdio);
    // A child forked by a test writes where a child of a process outside the runner would: to
    // the standard streams, not into a copy of its parent's capture that nobody reads.
    static const bool forgets_in_child = [] {
        platform::at_fork_in_child([] { set_thread_test(nullptr); });
        return true;
    }();
    (void)forgets_in_child;
}

}  // namespace runner
