// A test program's own number settings, read with the runner's number syntax.
#include "runner/setting.hpp"

#include "core/number.hpp"
#include "platform/environment.hpp"

namespace runner {

std::optional<std::uint64_t> number_setting(std::string_view name) {
    const std::optional<std::string> value = platform::get_env(name);
    if (!value) {
        return std::nullopt;
    }
    const NumberResult number = parse_number(*value);
    if (!number.ok()) {
        return std::nullopt;
    }
    return number.value();
}

}  // namespace runner
