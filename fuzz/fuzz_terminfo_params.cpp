// Fuzzes the expansion of capability strings. The first nine bytes choose the parameters (a
// kind byte and two numbers); the rest is the capability.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "term/terminal_sink.hpp"
#include "term/terminfo_params.hpp"

namespace {

std::int32_t read_number(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 9;
    if (size < kHeader) {
        return 0;
    }
    std::array<runner::TermValue, 3> params{read_number(data + 1), read_number(data + 5),
                                            std::int32_t{0}};
    if ((data[0] & 1U) != 0) {
        params[2] = std::string("text");
    }
    if ((data[0] & 2U) != 0) {
        params[0] = std::string("abc");
    }
    std::string_view cap(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    try {
        runner::TermStaticVariables statics;
        auto expanded = runner::expand_term_params(cap, params, statics);
        runner::strip_padding(expanded);
    } catch (const runner::TermParamError&) {
    }
    runner::strip_padding(cap);
    return 0;
}
