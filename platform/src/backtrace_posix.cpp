// Call stacks from glibc's unwinder, with C++ names demangled.
#include "platform/backtrace.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
namespace {

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

// backtrace_symbols gives "module(mangled+0xoffset) [0xaddress]"; the parts are optional.
std::string describe_frame(std::string_view raw) {
    const auto open = raw.find('(');
    const auto close = raw.find(')', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) {
        return std::string(raw);
    }
    const std::string_view module = raw.substr(0, open);
    std::string_view symbol = raw.substr(open + 1, close - open - 1);
    std::string_view offset;
    if (const auto plus = symbol.rfind('+'); plus != std::string_view::npos) {
        offset = symbol.substr(plus);
        symbol = symbol.substr(0, plus);
    }
    if (symbol.empty()) {
        return std::string(raw);
    }
    std::string name(symbol);
    int status = 0;
    const std::unique_ptr<char, FreeDeleter> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status));
    if (status == 0 && demangled) {
        name = demangled.get();
    }
    std::string line = name;
    line += offset;
    line += " in ";
    line += module;
    return line;
}

}  // namespace

// Not inlined, so that its own frame is there to be recognised and left out.
[[gnu::noinline]] std::string current_backtrace() {
    std::array<void*, 256> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    if (count <= 0) {
        return {};
    }
    const std::unique_ptr<char*, FreeDeleter> symbols(::backtrace_symbols(frames.data(), count));
    if (!symbols) {
        return {};
    }
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        lines.push_back(describe_frame(symbols.get()[i]));
    }
    // This function's own frame is of no use to the reader. It is normally the first, but a
    // sanitizer's interceptor of backtrace() may stand before it.
    std::size_t first = 1;
    for (std::size_t i = 0; i < lines.size() && i < 4; ++i) {
        if (lines[i].starts_with("platform::current_backtrace")) {
            first = i + 1;
            break;
        }
    }
    std::string text;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const std::string index = std::to_string(i - first);
        text.append(index.size() < 4 ? 4 - index.size() : 0, ' ');
        text += index;
        text += ": ";
        text += lines[i];
        text += '\n';
    }
    return text;
}

}  // namespace platform
