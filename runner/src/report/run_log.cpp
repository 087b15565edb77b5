// The run log writes each line at once so a crash loses nothing already reported. It is opened
// close-on-exec: no tool gets it.
#include "report/run_log.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/file.hpp"

namespace runner {

// Binary mode: lines end in LF on every system.
RunLog::RunLog(const std::filesystem::path& path) : file_(platform::open_file(path, "wbe")) {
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
