// Files opened by UTF-16 path, in the extended-length form so that a path past 260 characters
// opens too. The Windows C library knows neither 'e' nor 'x': 'e' becomes its 'N' (not
// inherited), and 'x' an exclusive low-level open turned into a stream.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "extended_path.hpp"
#include "platform/file.hpp"

namespace platform {

std::FILE* open_file(const std::filesystem::path& path, std::string_view mode) {
    std::wstring wide_mode;
    bool exclusive = false;
    for (const char c : mode) {
        if (c == 'x') {
            exclusive = true;
        } else {
            wide_mode += c == 'e' ? L'N' : static_cast<wchar_t>(c);
        }
    }
    const std::wstring full = windows::extended_path(path);
    if (!exclusive) {
        return _wfopen(full.c_str(), wide_mode.c_str());
    }
    int flags = _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
    flags |= mode.find('+') != std::string_view::npos ? _O_RDWR : _O_WRONLY;
    const int fd = _wopen(full.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        return nullptr;
    }
    std::wstring stream_mode;
    for (const wchar_t c : wide_mode) {
        if (c != L'N') {
            stream_mode += c;
        }
    }
    std::FILE* file = _wfdopen(fd, stream_mode.c_str());
    if (file == nullptr) {
        const int error = errno;
        _close(fd);
        errno = error;
    }
    return file;
}

// A pipe's name opens at once here: nothing waits for its reader.
std::FILE* open_special_for_writing(const std::filesystem::path& path, std::chrono::milliseconds) {
    return open_file(path, "wbe");
}

}  // namespace platform
