// Where an exception was thrown: while recording is on, every throw of the program keeps the
// throwing thread's code addresses, so that an exception that escapes a test can be shown with
// the stack of its throw rather than that of its catch.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Whether throws record their place (off at the start: a throw then costs nothing more).
void record_throw_sites(bool on);

// The addresses recorded at the calling thread's last throw of `thrown` (the thrown object's
// address, as the most derived object), innermost first. Empty when that throw recorded none:
// recording was off, the exception was thrown elsewhere, or the system does not tell.
std::vector<std::uintptr_t> throw_site_of(const void* thrown);

}  // namespace platform
