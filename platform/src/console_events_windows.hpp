// The handler of the console's control events, named so that the platform's own tests can deliver
// the events wine never does (closing the console, logging off, shutting down).
#pragma once

#include <windows.h>

namespace platform::windows {

// Requests the stop; for an event after which Windows ends the process as soon as the handler
// returns, waits for the stop to end the process first, at most the 5 seconds Windows gives.
BOOL WINAPI on_console_event(DWORD event);

}  // namespace platform::windows
