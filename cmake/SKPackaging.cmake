# The release: what `cmake --install` lays out and `cpack -G ZIP` bundles.
#   bin/                     SKControl.dll, skctl.exe, the sample client and device manager
#   include/                 SKControl.h, SKControl.hpp, SKControlCauses.h, SKControlClient.h, SKControlParams.h, SKDeviceManager.idl and .h
#   lib/                     libSKControl.dll.a (MinGW) and SKControl.lib (Microsoft linkers),
#                            SKDeviceManager.tlb
#   lib/cmake/SKControl/     the package behind find_package(SKControl) -> SKControl::SKControl
#   examples/                host.c, host.cpp and their CMakeLists.txt: example hosts to copy
#   share/SKControl/         the sample settings (skarlo-settings.reg)
#   lib/pkgconfig/           skcontrol.pc, its paths relative to its own folder (pcfiledir)
#   README.md                the bundle's users' README (docs/bundle-README.md), LICENSE
# The shipped binaries are copies made after each link (release/bin/ in the build folder), signed
# when a certificate is given; their symbols go into release/symbols/ (PDBs from lld, else DWARF
# .debug files, see sk_release_copy), and cpack puts those into a second ZIP, <bundle>-symbols.zip.
# Included once, after every target of the build exists.
include(GNUInstallDirs)
include(SKSigning)
include(CMakePackageConfigHelpers)

set(SK_PACKAGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/SKControl)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(SK_ARCH win64)
  set(SK_DLLTOOL_MACHINE i386:x86-64)
else()
  set(SK_ARCH win32)
  set(SK_DLLTOOL_MACHINE i386)
endif()

# sk_ship(TARGET "description")
#   The program or DLL goes into bin/ of the release and carries a version resource.
#   A sample can also ship itself by setting the target property SK_SHIP_DESCRIPTION.
if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy not found: the release binaries cannot be stripped")
endif()
set(SK_RELEASE_DIR ${CMAKE_BINARY_DIR}/release)
if(SK_SYMBOLS STREQUAL "pdb")
  find_program(SK_LLVM_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 PATHS /usr/lib/llvm-14/bin)
  if(NOT SK_LLVM_OBJCOPY)
    message(FATAL_ERROR "llvm-objcopy not found: the release binaries cannot be stripped")
  endif()
endif()

# sk_release_copy(TARGET)
#   After each link of TARGET (target TARGET_release, part of every build): its symbols into
#   release/symbols/ and the copy that ships into release/bin/, which is what installs.
#   - SK_SYMBOLS "debug" (GCC's ld): the DWARF goes into <file>.debug, and the copy is stripped and
#     names that file in its .gnu_debuglink section. objcopy stamps its output with
#     $SOURCE_DATE_EPOCH (else the current time), so it is given the build's fixed time.
#   - SK_SYMBOLS "pdb" (lld): lld writes <name>.pdb beside the binary, whose CodeView record names
#     it by its file name alone (/pdbaltpath); the copy is stripped by llvm-objcopy, which keeps
#     that record (lld also keeps the DWARF of GCC's static libraries). The PDB's paths are made absolute against a fixed folder (/pdbsourcepath), not
#     the build folder, so that two builds give the same bytes.
#   Then the copy is signed when a certificate is given (SKSigning.cmake).
function(sk_release_copy target)
  set(name $<TARGET_FILE_NAME:${target}>)
  set(stripped ${SK_RELEASE_DIR}/bin/${name})
  # The outputs' names depend on the target, which OUTPUT does not allow: a stamp stands for them.
  set(stamp ${SK_RELEASE_DIR}/${target}.stamp)
  if(SK_SYMBOLS STREQUAL "pdb")
    set(symbols_name $<TARGET_FILE_BASE_NAME:${target}>.pdb)
    target_link_options(${target} PRIVATE -Wl,--pdb= -Wl,--Xlink=-pdbaltpath:%_PDB%
                        -Wl,--Xlink=-pdbsourcepath:C:/SKControl)
    set(copy_commands
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:${target}>/${symbols_name} ${SK_RELEASE_DIR}/symbols/${symbols_name}
      COMMAND ${SK_LLVM_OBJCOPY} --strip-all $<TARGET_FILE:${target}> ${stripped})
  else()
    set(symbols_name ${name}.debug)
    set(symbols ${SK_RELEASE_DIR}/symbols/${symbols_name})
    set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SK_SOURCE_DATE_EPOCH} ${CMAKE_OBJCOPY})
    set(copy_commands
      COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
      COMMAND ${objcopy} --strip-all --add-gnu-debuglink=${symbols} $<TARGET_FILE:${target}> ${stripped})
  endif()
  sk_sign_commands(${stripped} sign_commands)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SK_RELEASE_DIR}/bin ${SK_RELEASE_DIR}/symbols
    ${copy_commands}
    ${sign_commands}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${target}
    COMMENT "Release copy of ${target} and its symbols"
    VERBATIM)
  add_custom_target(${target}_release ALL DEPENDS ${stamp})
  install(PROGRAMS ${stripped} DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY SK_SYMBOL_FILES ${symbols_name})
endfunction()

function(sk_ship target description)
  sk_add_version_resource(${target} "${description}")
  # Installs the stripped copy only: a shipped DLL other than SKControl.dll is loaded at run
  # time, never linked, so its import library stays out of the release.
  sk_release_copy(${target})
  set_property(GLOBAL APPEND PROPERTY SK_SHIPPED_TARGETS ${target})
endfunction()

# --- The library itself, with everything a host's build needs to link it.
sk_add_version_resource(SKControl "SKControl host control library")
target_include_directories(SKControl INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
sk_release_copy(SKControl)
# The package names bin/SKControl.dll; the file installed there is the stripped copy.
install(TARGETS SKControl EXPORT SKControlTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT unshipped EXCLUDE_FROM_ALL
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The C header, and the header-only C++ face over it.
install(FILES ${PROJECT_SOURCE_DIR}/include/SKControl.h ${PROJECT_SOURCE_DIR}/include/SKControl.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The contracts with the programs beside the library: the client's constants, and the device
# manager's as IDL, as the header made from it and as a type library (for any COM language).
install(FILES ${PROJECT_SOURCE_DIR}/include/SKControlClient.h ${PROJECT_SOURCE_DIR}/include/SKControlParams.h
              ${PROJECT_SOURCE_DIR}/include/SKControlCauses.h
              ${PROJECT_SOURCE_DIR}/include/SKDeviceManager.idl
  ${SK_DEVICE_CONTRACT_HEADER} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${SK_DEVICE_CONTRACT_TLB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
set_property(GLOBAL APPEND PROPERTY SK_SHIPPED_TARGETS SKControl)

# Import library for Microsoft-style linkers (MSVC, clang-cl, lld-link), made from the same
# .def file as the DLL. For 32-bit x86, llvm-dlltool names the symbols as a cdecl caller
# expects them (_SKControlInit, __imp__SKControlInit) and marks each import "no prefix", so
# the loader looks for the plain export name SKControlInit.
if(MINGW)
  find_program(SK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(SK_LLVM_DLLTOOL)
    set(SK_MSVC_IMPLIB ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/SKControl.lib)
    set(def ${PROJECT_SOURCE_DIR}/src/exports/SKControl.def)
    add_custom_command(OUTPUT ${SK_MSVC_IMPLIB}
      COMMAND ${SK_LLVM_DLLTOOL} -m ${SK_DLLTOOL_MACHINE} -d ${def} -D SKControl.dll -l ${SK_MSVC_IMPLIB}
      DEPENDS ${def}
      COMMENT "Import library for Microsoft linkers: SKControl.lib"
      VERBATIM)
    add_custom_target(SKControl_msvc_implib ALL DEPENDS ${SK_MSVC_IMPLIB})
    install(FILES ${SK_MSVC_IMPLIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  else()
    message(WARNING "llvm-dlltool not found: the release will lack SKControl.lib for Microsoft linkers")
  endif()
endif()

# --- Other shipped binaries: skctl, and every target that sets SK_SHIP_DESCRIPTION (the samples).
sk_ship(skctl "SKControl command-line host")

function(sk_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    sk_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()
sk_collect_targets(${PROJECT_SOURCE_DIR} sk_all_targets)
get_property(sk_shipped GLOBAL PROPERTY SK_SHIPPED_TARGETS)
foreach(t IN LISTS sk_all_targets)
  get_target_property(d ${t} SK_SHIP_DESCRIPTION)
  if(d AND NOT t IN_LIST sk_shipped)
    sk_ship(${t} "${d}")
  endif()
endforeach()

# The bundle's own README at its top (not the repository's), and the example host to copy.
include(SKBundleReadme)
install(FILES ${PROJECT_SOURCE_DIR}/examples/host.c ${PROJECT_SOURCE_DIR}/examples/host.cpp
  ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt DESTINATION examples)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/samples/settings/skarlo-settings.reg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/SKControl)

# pkg-config: the MinGW import library and the headers, found relative to the .pc file itself.
# SK_BITS comes from SKBundleReadme, above.
configure_file(${CMAKE_CURRENT_LIST_DIR}/skcontrol.pc.in ${CMAKE_BINARY_DIR}/package-config/skcontrol.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package-config/skcontrol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

get_property(sk_symbol_files GLOBAL PROPERTY SK_SYMBOL_FILES)
list(JOIN sk_symbol_files "\n" sk_symbol_files)
file(GENERATE OUTPUT ${SK_RELEASE_DIR}/symbol-files.txt CONTENT "${sk_symbol_files}\n")

# --- find_package(SKControl)
install(EXPORT SKControlTargets NAMESPACE SKControl:: DESTINATION ${SK_PACKAGE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/SKControlConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package-config/SKControlConfig.cmake
  INSTALL_DESTINATION ${SK_PACKAGE_CMAKE_DIR})
# The version file also refuses a package of the other pointer size.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package-config/SKControlConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_BINARY_DIR}/package-config/SKControlConfig.cmake
  ${CMAKE_BINARY_DIR}/package-config/SKControlConfigVersion.cmake
  DESTINATION ${SK_PACKAGE_CMAKE_DIR})

# --- cpack -G ZIP: SKControl-<version>-win32.zip / -win64.zip
set(CPACK_PACKAGE_NAME SKControl)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Host control library for the Skarlo client")
set(CPACK_SYSTEM_NAME ${SK_ARCH})
set(CPACK_PACKAGE_FILE_NAME SKControl-${PROJECT_VERSION}-${SK_ARCH})
set(CPACK_GENERATOR ZIP)
# The binaries are stripped already (stripping again would stamp them with the current time).
set(CPACK_STRIP_FILES FALSE)
# After cpack: the bundle written again with fixed entry order and times, and the symbols ZIP.
find_program(SK_ZIP zip)
set(CPACK_SK_ZIP ${SK_ZIP})
set(CPACK_SK_SOURCE_DATE_EPOCH ${SK_SOURCE_DATE_EPOCH})
set(CPACK_SK_SYMBOLS_DIR ${SK_RELEASE_DIR}/symbols)
set(CPACK_SK_SYMBOL_LIST ${SK_RELEASE_DIR}/symbol-files.txt)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/SKReleaseZip.cmake)
include(CPack)
