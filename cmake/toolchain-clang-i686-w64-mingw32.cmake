# 32-bit Windows, built with clang and GNU ld.
# Not lld: lld 14 drops the per-function unwind tables that GCC's libstdc++ keeps in COMDAT
# sections (.eh_frame$<function>) for 32-bit x86, whose exceptions unwind by those tables, so an
# exception thrown inside the C++ library (std::bad_alloc from a refused allocation) ends the
# program in std::terminate (for 64-bit, see the clang x86_64 file).
set(SK_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(SK_LINKER bfd)
set(SK_SYMBOL_PREFIX _)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-clang-mingw-common.cmake)
