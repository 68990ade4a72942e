# Shared by the clang toolchain files: cross-compiles for Windows with clang and lld for the MinGW
# target of the triple that the including file sets in SK_TRIPLE, against the same MinGW-w64
# headers, runtime and GCC libraries as the GCC build (toolchain-mingw-common.cmake), whose other
# settings (find roots, windres) it keeps.
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
set(CMAKE_C_COMPILER   clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET   ${SK_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${SK_TRIPLE})
# The binutils of the triple, as with GCC: objcopy and objdump read what lld writes.
set(CMAKE_OBJCOPY ${SK_TRIPLE}-objcopy)
set(CMAKE_OBJDUMP ${SK_TRIPLE}-objdump)

# clang does not find the C++ headers and libraries of Debian's MinGW GCC by itself (their folder
# is named "12-posix", not a version): the posix-thread GCC says where they are.
execute_process(COMMAND ${SK_TRIPLE}-gcc-posix -print-libgcc-file-name
                OUTPUT_VARIABLE sk_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE sk_rc)
if(NOT sk_rc EQUAL 0)
  message(FATAL_ERROR "${SK_TRIPLE}-gcc-posix not found: clang builds with its C++ library (scripts/setup.sh)")
endif()
get_filename_component(SK_MINGW_GCC_DIR ${sk_libgcc} DIRECTORY)
set(sk_cxx ${SK_MINGW_GCC_DIR}/include/c++)
# As standard include folders (-isystem, after a project's own), so that a build that sets
# CMAKE_CXX_FLAGS of its own keeps them.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${sk_cxx} ${sk_cxx}/${SK_TRIPLE} ${sk_cxx}/backward)
# The linker the including file sets in SK_LINKER: lld, or GNU ld (see the 32-bit file for why).
# The GCC folder comes first (-B) for its crtbegin.o and crtend.o, which register the frames that
# GCC's unwinder searches (MinGW-w64's own are empty stand-ins). libgcc's emulated thread-local
# storage needs winpthreads: lld searches archives in any order, so it may stand before the
# objects; GNU ld reads archives in order and these flags come before libgcc and libstdc++, so the
# functions they take from it (emutls, std::chrono, std::this_thread) are asked for up front.
# winpthreads is named by its static archive, so that a program linked without -static (a host
# built with this toolchain) imports no libwinpthread-1.dll for it, and the static or dynamic
# linking of everything else stays the program's choice.
execute_process(COMMAND ${SK_TRIPLE}-gcc-posix -print-file-name=libpthread.a
                OUTPUT_VARIABLE sk_pthread OUTPUT_STRIP_TRAILING_WHITESPACE)
set(sk_link "-fuse-ld=${SK_LINKER} -B${SK_MINGW_GCC_DIR} -L${SK_MINGW_GCC_DIR} ${sk_pthread}")
if(SK_LINKER STREQUAL "bfd")
  foreach(f pthread_getspecific pthread_key_create pthread_mutex_init pthread_mutex_lock pthread_mutex_unlock
            pthread_once pthread_setspecific clock_gettime nanosleep)
    string(APPEND sk_link " -Wl,-u,${SK_SYMBOL_PREFIX}${f}")
  endforeach()
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "${sk_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${sk_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${sk_link}")
