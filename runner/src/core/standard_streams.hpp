// The C++ library's standard streams, declared as the library defines them, without <iostream>:
// that header also constructs all eight streams and the locale they need before main, in every
// program that links the runner (about a tenth of a listing's start). Code that writes to them
// constructs them first (std::ios_base::Init); code that only names them never pays for them.
// The declarations are the GNU library's own; with any other library <iostream> serves.
#pragma once

#if defined(__GLIBCXX__)
#include <istream>
#include <ostream>

namespace std {
extern istream cin;
extern ostream cout;
extern ostream cerr;
extern ostream clog;
extern wistream wcin;
extern wostream wcout;
extern wostream wcerr;
extern wostream wclog;
}  // namespace std
#else
#include <iostream>
#endif
