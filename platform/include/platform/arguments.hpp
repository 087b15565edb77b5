// The program's command line as UTF-8 text, for a real entry point.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments, the program's name first. On Windows an argv that holds the strings the C
// library gave main comes again from the wide command line (those strings are the ANSI code
// page's rendering of it, with look-alikes for what that code page lacks); any other argv (one
// the program built) and every argv elsewhere are taken as given. An argument that is not valid
// Unicode on Windows keeps its unpaired surrogates as three-byte forms, which no UTF-8 check
// accepts.
std::vector<std::string> process_arguments(int argc, char** argv);

}  // namespace platform
