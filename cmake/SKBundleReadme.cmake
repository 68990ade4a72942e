# The bundle's own README (docs/bundle-README.md, for its users, naming only what the bundle
# holds), filled in for this architecture and installed at the bundle's top beside LICENSE. What
# the sample doubles know is taken from their tables (samples/include/), not written twice.
# Included by SKPackaging.cmake.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SK_BITS 64)
  set(SK_REGSVR32 [[C:\Windows\System32\regsvr32.exe]])
  set(SK_REGSVR32_NOTE "")
  set(SK_MINGW_GCC x86_64-w64-mingw32-gcc)
  set(SK_MINGW_GXX x86_64-w64-mingw32-g++)
else()
  set(SK_BITS 32)
  set(SK_REGSVR32 [[C:\Windows\SysWOW64\regsvr32.exe]])
  set(SK_REGSVR32_NOTE [[On a 32-bit Windows the 32-bit `regsvr32` is `C:\Windows\System32\regsvr32.exe`.
]])
  set(SK_MINGW_GCC i686-w64-mingw32-gcc)
  set(SK_MINGW_GXX i686-w64-mingw32-g++)
endif()
set(SK_VERSION ${PROJECT_VERSION})
# What the symbols ZIP holds: PDBs (lld) or DWARF .debug files (GCC's ld), see SKPackaging.cmake.
if(SK_SYMBOLS STREQUAL "pdb")
  set(SK_SYMBOLS_TEXT [[each `bin/<name>.pdb` lies beside its binary, whose CodeView record names it
(with its GUID and age): Visual Studio and WinDbg find it there, or through their symbol path
(`.sympath+ <this folder>in` in WinDbg; Tools, Options, Debugging, Symbols in Visual Studio).]])
else()
  set(SK_SYMBOLS_TEXT [[each `bin/<file>.debug` lies beside its binary, and gdb finds it (DWARF: the
binaries were linked by GNU ld, which writes no PDB).]])
endif()

# sk_table_rows(HEADER MACRO OUT): the rows X(Id, "name", [Kind,] "meaning") of the table macro
# MACRO in HEADER, as Markdown list items "  - `name`: meaning" (one per line). A meaning holds no
# ';' (CMake's list separator).
function(sk_table_rows header macro out)
  file(READ ${header} text)
  if(NOT text MATCHES "#define ${macro}\\(X\\)[^\n]*\\\\\n(([^\n]*\\\\\n)*[^\n]*)")
    message(FATAL_ERROR "${header} defines no table ${macro}(X)")
  endif()
  set(block "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "X\\([A-Za-z0-9]+, \"[^\"]+\", ([A-Za-z]+, )?\"[^\";]*\"\\)" rows "${block}")
  set(items "")
  foreach(row IN LISTS rows)
    string(REGEX MATCH "\"([^\"]+)\", ([A-Za-z]+, )?\"([^\"]*)\"" row "${row}")
    string(APPEND items "  - `${CMAKE_MATCH_1}`: ${CMAKE_MATCH_3}\n")
  endforeach()
  string(REGEX MATCHALL "\n *X\\(" all_rows "\n${block}")
  list(LENGTH rows found)
  list(LENGTH all_rows expected)
  if(found EQUAL 0 OR NOT found EQUAL expected)
    message(FATAL_ERROR "${header}: ${found} of the ${expected} rows of ${macro} read (a meaning with ';'?)")
  endif()
  string(REGEX REPLACE "\n$" "" items "${items}")
  set(${out} "${items}" PARENT_SCOPE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
endfunction()

# sk_header_constant(HEADER NAME PATTERN OUT): the value of `NAME = <PATTERN>` in HEADER.
function(sk_header_constant header name pattern out)
  file(STRINGS ${header} lines REGEX "${name} = ")
  if(NOT lines MATCHES "${name} = [^0-9]*(${pattern})")
    message(FATAL_ERROR "${header} gives no ${name}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

set(sk_client_header ${PROJECT_SOURCE_DIR}/samples/include/SampleClientBehaviour.h)
set(sk_faults_header ${PROJECT_SOURCE_DIR}/samples/include/SampleDeviceManagerFaults.h)
sk_table_rows(${sk_client_header} SKARLO_MODES SK_CLIENT_MODES)
sk_table_rows(${sk_client_header} SKARLO_SCRIPT_KEYS SK_CLIENT_SCRIPT_KEYS)
sk_table_rows(${sk_client_header} SKARLO_SCRIPT_REACTIONS SK_CLIENT_SCRIPT_REACTIONS)
sk_table_rows(${sk_faults_header} DEVICE_MANAGER_FAULTS SK_DEVICE_MANAGER_FAULTS)
sk_header_constant(${sk_client_header} CLIENT_EXIT_UNKNOWN_BEHAVIOUR "[0-9]+" SK_CLIENT_EXIT_UNKNOWN)
sk_header_constant(${sk_faults_header} DEVICE_MANAGER_UNKNOWN_FAULT_RESULT "0x[0-9A-F]+" SK_DEVICE_MANAGER_UNKNOWN_FAULT)

set(SK_BUNDLE_README ${CMAKE_BINARY_DIR}/package-doc/README.md)
configure_file(${PROJECT_SOURCE_DIR}/docs/bundle-README.md ${SK_BUNDLE_README} @ONLY)
install(FILES ${SK_BUNDLE_README} DESTINATION .)
