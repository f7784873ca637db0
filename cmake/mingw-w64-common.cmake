# The win32 thread model: the program's extra threads (the capture's reader of
# each pipe) are Win32 threads, so it needs no std::thread, and the -posix
# compilers would link their POSIX threads run-time (winpthreads, about 30 KB)
# into every program for nothing.
set(CMAKE_C_COMPILER ${VARNOLT_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${VARNOLT_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${VARNOLT_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${VARNOLT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under 64-bit Wine in a prefix of the build tree's own. 32-bit
# programs cannot run on these machines (no 32-bit Linux executables).
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND EXISTS /usr/lib/wine/wine64)
    get_filename_component(VARNOLT_WINEPREFIX "${CMAKE_BINARY_DIR}/../wineprefix" ABSOLUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env WINEPREFIX=${VARNOLT_WINEPREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        /usr/lib/wine/wine64)
endif()
