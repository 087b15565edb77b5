// The run log writes each line at once so a crash loses nothing already reported. It is opened
// close-on-exec: no tool gets it.
#include "report/run_log.hpp"

#include <cerrno>
#include <string>
#include <system_error>

namespace runner {
namespace {

// Binary mode: lines end in LF on every system; close-on-exec where the system has it. Windows paths are UTF-16, opened as such.
std::FILE* open_for_writing(const std::filesystem::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wbe");
#endif
}

}  // namespace

RunLog::RunLog(const std::filesystem::path& path) : file_(open_for_writing(path)) {
    if (!file_) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
    }
}

void RunLog::write_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
        std::fflush(file_.get()) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot write the run log");
    }
}

}  // namespace runner
