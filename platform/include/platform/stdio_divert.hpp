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
// Call once, before other threads print; later calls change nothing. What `divert` does not take
// goes to descriptor 1 or 2, as before. Reopening a diverted stream with freopen ends its
// diversion: from then on it is the C library's own stream again, reopened as asked.
void divert_c_stdio(StdioDivert divert);

// Where the program's own reports go: streams over copies of descriptors 1 and 2 made when the
// streams were diverted, so that a test that reopens or redirects a standard stream (freopen,
// dup2) takes only its own output along; before that, or under a descriptor limit too tight to
// hold two more, stdout and stderr.
std::FILE* console_stdout();
std::FILE* console_stderr();

// Points those copies at what descriptors 1 and 2 are now: for a program that starts again in
// the same process, after something between the runs redirected them.
void renew_console_streams();

}  // namespace platform
