# 64-bit Windows, built with clang and lld, which also writes PDBs.
# lld 14 mishandles the per-function unwind tables that GCC's C++ library keeps in COMDAT sections
# (.pdata$<function>, .xdata$<function>): an exception thrown inside that library may end the
# program or reach its handler with wrong registers (the allocation-failure sweep crashes in
# SKControlStart). So this build shows what clang accepts and makes PDBs, and ships nothing: the
# releases are GCC's (docs/packaging.md).
set(SK_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(SK_LINKER lld)
set(SK_SYMBOL_PREFIX "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-clang-mingw-common.cmake)
