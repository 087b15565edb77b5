// Scratch files and directories for golden_live's unit tests.
#include "scratch_files.hpp"

#include <fstream>
#include <iterator>

namespace golden {

namespace fs = std::filesystem;

// Reads and writes whole files in binary mode, so that line ends stay exactly as given on Windows
// too.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string make_dir(const fs::path& dir) {
    // Creates one level only: the parent must exist, or this throws.
    fs::create_directory(dir);
    return dir.string();
}

}  // namespace golden
