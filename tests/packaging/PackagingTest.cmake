# The release as its users get it. Run with cmake -P and -DSTEP=<step>:
#   install    cmake --install of the build into ROOT (a fresh tree each run)
#   host       a C host project finds the package in ROOT, builds and runs under Wine
#   bundle     cpack -G ZIP makes BUNDLE_NAME.zip holding exactly EXPECTED_FILES below one top folder
# Common: BUILD_DIR (the build tree), ROOT (install tree), WORK (scratch folder), RUN (the Wine
# runner when cross-compiling, else empty).
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
  message("${out}")
endfunction()

# Runs a Windows program (through RUN); its output goes to a file (processes Wine starts inherit
# the output, so a pipe could stay open after the program ends).
function(run_windows_program exe)
  get_filename_component(dir ${exe} DIRECTORY)
  execute_process(COMMAND ${RUN} ${exe} WORKING_DIRECTORY ${dir} RESULT_VARIABLE rc
                  OUTPUT_FILE ${exe}.out ERROR_FILE ${exe}.err)
  file(READ ${exe}.out out)
  file(READ ${exe}.err err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${exe} exited with ${rc}\n${out}${err}")
  endif()
  message("${out}")
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${ROOT})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${ROOT})

elseif(STEP STREQUAL "host")
  # A host project (SOURCE) finds the package in ROOT, builds with TOOLCHAIN and runs PROGRAM.
  # The cross toolchains search only below their root paths, so the tree is added as a root.
  set(build ${WORK}/${PROGRAM})
  file(REMOVE_RECURSE ${build})
  string(REPLACE "|" ";" extra "${EXTRA}")
  run(${CMAKE_COMMAND} -S ${SOURCE} -B ${build} -G ${GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
      -DCMAKE_FIND_ROOT_PATH=${ROOT} -DCMAKE_PREFIX_PATH=${ROOT}
      -DSK_EXPECTED_VERSION=${VERSION} ${extra})
  run(${CMAKE_COMMAND} --build ${build})
  if(NOT EXISTS ${build}/SKControl.dll)
    message(FATAL_ERROR "the package did not name SKControl.dll as the program's runtime DLL")
  endif()
  run_windows_program(${build}/${PROGRAM}.exe)

elseif(STEP STREQUAL "bundle")
  set(dir ${WORK}/bundle)
  file(REMOVE_RECURSE ${dir})
  run(${CPACK} -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${dir})
  set(zip ${dir}/${BUNDLE_NAME}.zip)
  if(NOT EXISTS ${zip})
    file(GLOB made ${dir}/*.zip)
    message(FATAL_ERROR "expected ${zip}, cpack made: ${made}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} RESULT_VARIABLE rc OUTPUT_VARIABLE listing)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot list ${zip}")
  endif()
  string(REPLACE "\n" ";" entries "${listing}")
  set(files "")
  foreach(e IN LISTS entries)
    if(e STREQUAL "" OR e MATCHES "/$")
      continue()
    endif()
    string(REGEX REPLACE "^${BUNDLE_NAME}/" "" relative "${e}")
    if(relative STREQUAL e)
      message(FATAL_ERROR "${e} lies outside the bundle's top folder ${BUNDLE_NAME}/")
    endif()
    list(APPEND files ${relative})
  endforeach()
  string(REPLACE "|" ";" expected "${EXPECTED_FILES}")
  list(REMOVE_DUPLICATES expected)
  list(SORT files)
  list(SORT expected)
  if(NOT files STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${files})
    set(extra ${files})
    list(REMOVE_ITEM extra ${expected})
    message(FATAL_ERROR "bundle ${zip}\n  missing: ${missing}\n  unexpected: ${extra}")
  endif()
  list(JOIN files "\n  " shown)
  message("${BUNDLE_NAME}.zip:\n  ${shown}")

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
