// No throw here passes a function the program can take over: no place is recorded.
#include "platform/throw_site.hpp"

namespace platform {

void record_throw_sites(bool) {}

std::vector<std::uintptr_t> throw_site_of(const void*) {
    return {};
}

}  // namespace platform
