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

# sk_zip(ZIP FOLDER)  ZIP holds FOLDER's files, named from FOLDER's parent.
function(sk_zip zip folder)
  get_filename_component(parent ${folder} DIRECTORY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${parent} ${folder}/*)
  list(SORT files)
  list(JOIN files "\n" listing)
  get_filename_component(name ${zip} NAME)
  set(list_file ${parent}/${name}.files)
  file(WRITE ${list_file} "${listing}\n")
  execute_process(COMMAND touch -h -d @${CPACK_SK_SOURCE_DATE_EPOCH} ${files} WORKING_DIRECTORY ${parent}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "touch failed (${rc}) in ${parent}\n${err}")
  endif()
  file(REMOVE ${zip})
  # zip converts times to local time: UTC makes the stored time independent of the machine's zone.
  set(ENV{TZ} UTC)
  execute_process(COMMAND ${CPACK_SK_ZIP} -X -D -q ${zip} -@
                  WORKING_DIRECTORY ${parent} INPUT_FILE ${list_file}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip failed (${rc}) making ${zip}\n${err}")
  endif()
endfunction()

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
# script), so its checksum is taken there; an older copy in the package folder is replaced by it.
set(zip_paths "")
file(GLOB zips LIST_DIRECTORIES false RELATIVE ${CPACK_PACKAGE_DIRECTORY} ${CPACK_PACKAGE_DIRECTORY}/*.zip)
foreach(zip IN LISTS zips)
  set(zip_path_${zip} ${CPACK_PACKAGE_DIRECTORY}/${zip})
endforeach()
foreach(bundle IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(zip ${bundle} NAME)
  list(APPEND zips ${zip})
  set(zip_path_${zip} ${bundle})
endforeach()
list(REMOVE_DUPLICATES zips)
list(SORT zips)
set(sums "")
foreach(zip IN LISTS zips)
  file(SHA256 ${zip_path_${zip}} hash)
  string(APPEND sums "${hash}  ${zip}\n")
endforeach()
file(WRITE ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS "${sums}")
message(STATUS "checksums: ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
