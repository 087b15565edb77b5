// Console output as UTF-8 for the length of a run. A Windows console shows the bytes written to
// it in its output code page (437 or 1252 on many installations), so UTF-8 text would show as
// other characters; pipes and files take the bytes as they are and are not touched. Elsewhere a
// terminal takes the bytes as they are and there is nothing to do.
#pragma once

namespace platform {

// Sets the output code page of the console that standard output or standard error writes to,
// if any, to UTF-8 and remembers the one it had. Every ending of the process puts it back:
// a return from main or exit() by itself, the other endings by calling restore_console_output.
void use_utf8_console_output();

// Puts back the output code page that use_utf8_console_output changed; does nothing when it
// changed none or it was put back already. Safe from any thread.
void restore_console_output();

}  // namespace platform
