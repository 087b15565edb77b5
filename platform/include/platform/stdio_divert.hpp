// What the C library's standard output and error receive (printf, puts, fputs or fwrite to stdout
// or stderr), offered to the program on the writing thread so that it can route it per thread.
#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

enum class StdStream { out, err };

// Called with every write on the thread that makes it; returns true when it took the bytes,
// false to let them go to the console as before.
using StdioDivert = bool (*)(StdStream stream, std::string_view bytes);

// Puts unbuffered streams that offer every write to `divert` in the place of stdout and stderr.
// Call once, before other threads print; later calls change nothing.
void divert_c_stdio(StdioDivert divert);

// The streams that stdout and stderr were before they were diverted: what is written there goes
// to the console unchanged.
std::FILE* console_stdout();
std::FILE* console_stderr();

}  // namespace platform
