# Cross-compiling for Windows x64 with Debian's MinGW-w64 (POSIX threads variant).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Libraries and headers come from the MinGW sysroot and from the prefixes named in
# CMAKE_FIND_ROOT_PATH given on the command line (Qt built for Windows); programs
# (moc, uic, rcc) from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Run the tests' executables through Wine (gtest_discover_tests, try_run).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VERIFAX_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(VERIFAX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VERIFAX_WINE})
  endif()
endif()
