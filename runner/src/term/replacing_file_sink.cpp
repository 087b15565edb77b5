// Writing beside the target and renaming keeps an earlier report intact until the new one is
// complete, and never shows a reader half a document.
#include "term/replacing_file_sink.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

#include "platform/file.hpp"
#include "term/plain_sink.hpp"

namespace runner {
namespace {

// Creates a randomly named file beside the target, passes writes to it through the shared stream
// functions, and replaces the target by a rename in `commit`. Until then `file_` owns the stream,
// and a non-null `file_` is what tells the destructor to discard the temporary file.
constexpr int kNameAttempts = 100;

[[noreturn]] void throw_file_error(int error, const std::string& what) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), what);
}

// Opens a new file named after the target with a random part, exclusively.
std::FILE* create_beside(const std::filesystem::path& target, std::filesystem::path& created) {
    std::random_device entropy;
    // Two draws fill the upper and lower halves of the 64-bit seed.
    std::mt19937_64 draw((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += fmt::format(".{:016x}.tmp", draw());
        errno = 0;
        if (std::FILE* file = platform::open_file(candidate, "wbx")) {
            created = std::move(candidate);
            return file;
        }
        // Only a name already taken is worth another draw; other errors end the loop and are
        // reported.
        if (errno != EEXIST) {
            break;
        }
    }
    throw_file_error(errno, "cannot create a file beside " + target.string());
}

}  // namespace

ReplacingFileSink::ReplacingFileSink(std::filesystem::path target)
    : target_(std::move(target)),
      file_(create_beside(target_, temporary_)),
      listing_(temporary_, "temporary report file") {}

ReplacingFileSink::~ReplacingFileSink() {
    if (file_) {
        // Closed before removal, because Windows does not normally delete an open file.
        file_.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void ReplacingFileSink::write(std::string_view bytes) {
    write_stream(file_.get(), bytes);
}

void ReplacingFileSink::flush() {
    flush_stream(file_.get());
}

void ReplacingFileSink::commit() {
    // Flushed while `file_` still owns the stream, so a throw here leaves the clean-up to the
    // destructor.
    flush();
    std::FILE* file = file_.release();
    errno = 0;
    if (std::fclose(file) != 0) {
        // Saved at once, since the removal may change errno.
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw_file_error(error, "cannot write " + temporary_.string());
    }
    std::error_code renamed;
    std::filesystem::rename(temporary_, target_, renamed);
    listing_ = {};
    if (renamed) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        throw std::system_error(renamed, "cannot replace " + target_.string());
    }
}

}  // namespace runner
