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

