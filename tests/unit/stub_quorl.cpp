// stub_quorl: the tool as golden_live's unit tests stand it in. It notes what it was given in
// STUB_QUORL_DIR/seen.json, then replies as the test asked in that directory: the bytes of
// `stdout` and `stderr` (each optional) and the end in `exit`, a number or "die".
// Extend this one for what golden_live's unit tests need a tool to reply or to note; for a fault
// the real golden_live must report use selftest/faulty_quorl.cpp, for what a child process does to
// the platform layer platform/tests/child_program.cpp.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/arguments.hpp"
#include "platform/environment.hpp"
#include "platform/path_text.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr int stub_failure = 125;

[[noreturn]] void give_up(std::string_view why) {
    std::fprintf(stderr, "stub_quorl: %.*s\n", static_cast<int>(why.size()), why.data());
    std::exit(stub_failure);
}

// Ends the way a killed tool ends: without an exit code on POSIX; on Windows, where every end
// has one, with the status of a crash.
[[noreturn]] void die() {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_ACCESS_VIOLATION));
#else
    std::raise(SIGKILL);
#endif
    give_up("still alive after dying");
}

std::optional<std::string> read_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_bytes(std::FILE* stream, const std::optional<std::string>& bytes) {
    if (bytes && !bytes->empty() &&
        (std::fwrite(bytes->data(), 1, bytes->size(), stream) != bytes->size() ||
         std::fflush(stream) != 0)) {
        give_up("cannot write output");
    }
}

ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

// Every entry under the home, as "./relative/path" with forward slashes: a file with its bytes,
// a directory as null.
ordered_json home_entries(const fs::path& home) {
    std::map<std::string, std::optional<std::string>> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(home, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = "./" + it->path().lexically_relative(home).generic_string();
        entries[name] = it->is_directory() ? std::nullopt : read_bytes(it->path());
    }
    if (error) {
        give_up("cannot list the home: " + error.message());
    }
    ordered_json listed = ordered_json::object();
    for (const auto& [name, bytes] : entries) {
        listed[name] = optional_text(bytes);
    }
    return listed;
}

// Arguments, variables and paths as UTF-8, whatever the ANSI code page: the stand-in has no
// manifest that would make that code page UTF-8.
void note_what_arrived(const fs::path& dir, const std::vector<std::string>& args) {
    ordered_json seen;
    seen["args"] = ordered_json::array();
    for (std::size_t i = 1; i < args.size(); ++i) {
        seen["args"].push_back(args[i]);
    }
    for (const char* name : {"HOME", "USERPROFILE", "KESH_HOME"}) {
        seen[name] = optional_text(platform::get_env(name));
    }
    // Canonical, so that the test can tell a working directory inside the home by its text.
    seen["cwd"] = platform::path_to_utf8(fs::canonical(fs::current_path()));
    if (const std::optional<std::string> home = platform::get_env("HOME")) {
        const fs::path home_path = platform::path_from_utf8(*home);
        seen["home_canonical"] = platform::path_to_utf8(fs::canonical(home_path));
        seen["home"] = home_entries(home_path);
    }
    std::ofstream out(dir / "seen.json", std::ios::binary);
    out << seen.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    if (!out) {
        give_up("cannot write seen.json");
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::occupy_closed_standard_streams();  // on Windows: bytes out, no CR LF
    const std::optional<std::string> dir_variable = platform::get_env("STUB_QUORL_DIR");
    if (!dir_variable || dir_variable->empty()) {
        give_up("STUB_QUORL_DIR is not set");
    }
    const fs::path dir = platform::path_from_utf8(*dir_variable);
    note_what_arrived(dir, platform::process_arguments(argc, argv));
    write_bytes(stdout, read_bytes(dir / "stdout"));
    write_bytes(stderr, read_bytes(dir / "stderr"));
    const std::string end = read_bytes(dir / "exit").value_or("0");
    if (end == "die") {
        die();
    }
    return std::atoi(end.c_str());
}
