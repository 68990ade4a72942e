# Run by cpack once it has made the bundle (CPACK_POST_BUILD_SCRIPTS):
#   - writes the bundle again with zip -X: entries sorted by name, every one dated
#     CPACK_SK_SOURCE_DATE_EPOCH (in UTC), no extra fields (owner, access times), so two builds of
#     one commit give the same bytes;
#   - writes <bundle>-symbols.zip into the package folder: the .debug files listed in
#     CPACK_SK_SYMBOL_LIST, below the bundle's own top folder in bin/, so that both ZIPs unpacked
#     into one place put each symbols file beside its binary, where debuggers look for it;
#   - writes SHA256SUMS beside them: one line "<sha256>  <file>" for every ZIP of the package folder
#     (so the other architecture's, made there earlier, stays listed), in name order, as
#     `sha256sum -c SHA256SUMS` reads it.
cmake_minimum_required(VERSION 3.25)

if(NOT CPACK_SK_ZIP)
  message(FATAL_ERROR "zip not found when the build was configured: install zip and configure again")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/SKZip.cmake)

# The bundle: cpack staged its tree in CPACK_TEMPORARY_DIRECTORY (named like the top folder).
foreach(bundle IN LISTS CPACK_PACKAGE_FILES)
  sk_zip(${bundle} ${CPACK_TEMPORARY_DIRECTORY})
endforeach()

get_filename_component(top ${CPACK_TEMPORARY_DIRECTORY} NAME)
set(stage ${CPACK_TOPLEVEL_DIRECTORY}/symbols/${top})
file(REMOVE_RECURSE ${CPACK_TOPLEVEL_DIRECTORY}/symbols)
file(STRINGS ${CPACK_SK_SYMBOL_LIST} names)
foreach(name IN LISTS names)
  if(NOT EXISTS ${CPACK_SK_SYMBOLS_DIR}/${name})
    message(FATAL_ERROR "missing symbols file ${CPACK_SK_SYMBOLS_DIR}/${name}: build first")
  endif()
  file(COPY ${CPACK_SK_SYMBOLS_DIR}/${name} DESTINATION ${stage}/bin
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
set(symbols_zip ${CPACK_PACKAGE_DIRECTORY}/${top}-symbols.zip)
sk_zip(${symbols_zip} ${stage})
message(STATUS "symbols: ${symbols_zip}")

# The bundle is still in cpack's staging folder (cpack copies it to the package folder after this
# script), so its checksum is taken there.
sk_write_sha256sums(${CPACK_PACKAGE_DIRECTORY} ${CPACK_PACKAGE_FILES})
