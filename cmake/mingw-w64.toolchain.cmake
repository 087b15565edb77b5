# Cross-compiles for 64-bit Windows with mingw-w64's POSIX-thread compilers (std::thread needs
# them) and runs the resulting programs under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GOLDEN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${GOLDEN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GOLDEN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${GOLDEN_MINGW_TRIPLET}-windres)

# Libraries and headers only from the target's own root, never the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${GOLDEN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe per program: no runtime DLLs to place beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# CTest and test discovery start every program through wine, without wine's own diagnostics in
# the captured output.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env;WINEDEBUG=-all;wine)
