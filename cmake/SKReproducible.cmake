# Reproducible builds: two clean builds of one commit, in any two folders, give the same bytes.
#   - no build or source folder in the binaries or their debug information (-ffile-prefix-map;
#     the build folder's map comes last, so it wins for a build folder inside the sources);
#   - no link time in the PE headers (the linker writes 0; the release copies made by objcopy
#     carry SK_SOURCE_DATE_EPOCH, see SKPackaging.cmake);
#   - SK_SOURCE_DATE_EPOCH: the time stamped on release files and ZIP entries, taken from
#     $SOURCE_DATE_EPOCH when set, else the commit time of the sources.
# Included once from the top level, before any target exists.

add_compile_options(
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
  "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=.>")
if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(SK_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  set(SK_SOURCE_DATE_EPOCH "")
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    RESULT_VARIABLE rc OUTPUT_VARIABLE SK_SOURCE_DATE_EPOCH ERROR_VARIABLE err
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      set(SK_SOURCE_DATE_EPOCH "")
    endif()
  endif()
  if(SK_SOURCE_DATE_EPOCH STREQUAL "")
    # Outside a git checkout: a fixed time (ZIP times start in 1980), and the builds still agree.
    set(SK_SOURCE_DATE_EPOCH 315619200)
    message(STATUS "No commit time (not a git checkout?): release files are dated 1980-01-02")
  endif()
endif()
if(NOT SK_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${SK_SOURCE_DATE_EPOCH}'")
endif()
