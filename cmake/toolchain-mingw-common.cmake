# Shared by the toolchain files: cross-compiles for Windows with the MinGW-w64 posix-thread
# compilers of the triple that the including file sets in SK_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER   ${SK_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SK_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${SK_TRIPLE}-windres)
# Appended, so a build can add roots of its own, e.g. an installed SKControl tree:
#   -DCMAKE_FIND_ROOT_PATH=<tree> -DCMAKE_PREFIX_PATH=<tree>
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${SK_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
