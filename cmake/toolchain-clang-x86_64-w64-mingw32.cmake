# 64-bit Windows, built with clang and lld (which also writes the PDBs).
set(SK_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(SK_LINKER lld)
set(SK_SYMBOL_PREFIX "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-clang-mingw-common.cmake)
