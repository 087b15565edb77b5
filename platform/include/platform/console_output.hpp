// Console output as UTF-8, written whole and with its escapes interpreted, for the length of a
// run. A Windows console shows the bytes written to
// it in its output code page (437 or 1252 on many installations), so UTF-8 text would show as
// other characters; pipes and files take the bytes as they are and are not touched. Elsewhere a
// terminal takes the bytes as they are and there is nothing to do.
#pragma once

#include <cstdio>
#include <string_view>

namespace platform {

// Sets the output code page of the console that standard output or standard error writes to,
// if any, to UTF-8 and remembers the one it had. Every ending of the process puts it back:
// a return from main or exit() by itself, the other endings by calling restore_console_output.
void use_utf8_console_output();

// Turns on the processing of escape sequences for the Windows console the stream writes to, if
// any and if it is off, and remembers the mode it had; the same endings put it back. For a report
// that writes terminal escapes (TERM set in a console): without it the console shows them.
void use_console_escapes(std::FILE* stream);

// Puts back the output code page that use_utf8_console_output changed, and the console mode that
// use_console_escapes changed; does nothing when they changed none or it was put back already.
// Safe from any thread.
void restore_console_output();

// Writes all of `bytes` to the stream; false on failure, with errno set. A stream on a Windows
// console is flushed and the bytes reach the console in one system write: the C runtime writes an
// unbuffered stream (its default there) one byte at a time, and a console shows each piece of a
// split UTF-8 sequence as a replacement character. Elsewhere this is std::fwrite.
bool write_whole(std::FILE* stream, std::string_view bytes);

}  // namespace platform
