// What the self-test does with processes beyond the platform layer: the faulty tool's tricks (a
// process left running with the tool's output, an end without an exit code) and the test's look
// at whether a process is gone.
#pragma once

#include <filesystem>
#include <string>

namespace golden {

// Ends the calling process as a killed tool ends: by SIGTERM on POSIX; on Windows, where every
// end has an exit status, with the status of a crash.
[[noreturn]] void die_without_exit_code();

// The id of the process that started the caller.
int parent_process_id();

// Starts `program` with the single argument `arg`, holding the caller's standard output and
// error, and returns its id without waiting for it. It stays in the caller's process group (its
// job on Windows).
int start_holding_output(const std::filesystem::path& program, const std::string& arg);

// As start_holding_output, but in a session of its own: out of every group the caller's starter
// knows. POSIX only: a process in a Windows job cannot leave it unless the job allows it, so on
// Windows this throws std::system_error (operation not supported).
int start_escaped_holding_output(const std::filesystem::path& program, const std::string& arg);

// Lets the console's Ctrl-C reach this process and those it starts without ending them, so that
// only whoever runs them can (Windows, where every process on a console gets the event; nothing
// to do on POSIX, where Ctrl-C reaches the terminal's foreground group alone).
void ignore_console_interrupts();

// What the calling process holds open beyond its standard streams, for a check that a starter
// passed nothing else: on POSIX its descriptor numbers ("0 1 2 3 ", the listing's own included);
// on Windows the paths of the regular files it holds, one a line.
std::string open_files();

// True once the process `id` has ended (on POSIX also when it is a zombie that whoever adopted
// it is about to reap), waiting up to 5 seconds.
bool process_ends(int id);

}  // namespace golden
