# sk_zip(ZIP FOLDER): a ZIP of FOLDER's files, named from FOLDER's parent, that is the same bytes
# whenever the files are: entries sorted by name, each dated CPACK_SK_SOURCE_DATE_EPOCH (in UTC),
# no extra fields. Needs CPACK_SK_ZIP (the zip program). Used by the release (SKReleaseZip.cmake)
# and the test kit (SKTestKit.cmake).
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

# sk_write_sha256sums(FOLDER [ZIP...]): FOLDER/SHA256SUMS, one line "<sha256>  <name>" for every ZIP
# of FOLDER, in name order, as `sha256sum -c SHA256SUMS` reads it; a ZIP given by its path (one not
# yet copied into FOLDER) counts under its name in place of the copy there. Written after every ZIP
# made into the package folder (release bundles, symbols, test kits), so that it lists each one.
function(sk_write_sha256sums folder)
  file(GLOB zips LIST_DIRECTORIES false RELATIVE ${folder} ${folder}/*.zip)
  foreach(zip IN LISTS zips)
    set(path_${zip} ${folder}/${zip})
  endforeach()
  foreach(given IN LISTS ARGN)
    get_filename_component(zip ${given} NAME)
    list(APPEND zips ${zip})
    set(path_${zip} ${given})
  endforeach()
  list(REMOVE_DUPLICATES zips)
  list(SORT zips)
  set(sums "")
  foreach(zip IN LISTS zips)
    file(SHA256 ${path_${zip}} hash)
    string(APPEND sums "${hash}  ${zip}\n")
  endforeach()
  file(WRITE ${folder}/SHA256SUMS "${sums}")
  message(STATUS "checksums: ${folder}/SHA256SUMS")
endfunction()
