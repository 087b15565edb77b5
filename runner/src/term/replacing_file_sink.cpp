// Writing beside the target and renaming keeps an earlier report intact until the new one is
// complete, and never shows a reader half a document.
#include "term/replacing_file_sink.hpp"

#include <cerrno>
#include <system_error>

#include "term/plain_sink.hpp"

namespace runner {

ReplacingFileSink::ReplacingFileSink(const std::filesystem::path& name, std::string subject)
    : output_(name, std::move(subject)) {
    if (output_.special()) {
        // temporary_ stays empty on this path, which is how the destructor and commit know there
        // is nothing to remove or rename.
        file_.reset(output_.open_in_place());
        return;
    }
    output_.refuse_directory();
    output_.create_parents();
    file_.reset(output_.create_beside(temporary_));
    listing_ = platform::TempListing(temporary_, "temporary report file");
}

ReplacingFileSink::~ReplacingFileSink() {
    // A stream still held means commit did not get as far as releasing it. It is closed before the
    // removal because Windows normally refuses to delete an open file, and the error_code overload
    // keeps a failed removal from throwing out of a destructor.
    if (file_) {
        file_.reset();
        if (!temporary_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary_, ignored);
        }
    }
}

void ReplacingFileSink::write(std::string_view bytes) {
    try {
        write_stream(file_.get(), bytes);
    } catch (const std::system_error& error) {
        output_.fail("cannot write " + output_.target().string(), error.code());
    }
}

void ReplacingFileSink::flush() {
    try {
        flush_stream(file_.get());
    } catch (const std::system_error& error) {
        output_.fail("cannot write " + output_.target().string(), error.code());
    }
}

void ReplacingFileSink::commit() {
    // Flushed while file_ still owns the stream, so that if this throws, the destructor closes and
    // removes the temporary file. Call commit once, after the last write: it leaves no stream
    // behind.
    flush();
    // Released because fclose ends the stream even when it fails, so file_ must not close it
    // again.
    std::FILE* file = file_.release();
    errno = 0;
    if (std::fclose(file) != 0) {
        // Saved first, since the removal below may change errno.
        const int error = errno;
        if (!temporary_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary_, ignored);
        }
        output_.fail("cannot write " + output_.target().string(), error);
    }
    if (temporary_.empty()) {
        return;
    }
    listing_ = {};
    output_.replace_with(temporary_);
}

}  // namespace runner
