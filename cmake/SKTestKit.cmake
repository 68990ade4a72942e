# Run by the target test_kit: lays out the Windows test kit in STAGE and zips it into ZIP.
#   STAGE/bin/            the binaries of LISTS/files.txt, each at its place below BIN
#   STAGE/share/          SHARE (the sample settings, where the tests look for them beside bin/)
#   STAGE/run-tests.cmd   the runner (CRLF line ends, which cmd's labels need), programs.txt, README.md
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/SKZip.cmake)

file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${LISTS}/files.txt files)
foreach(f IN LISTS files)
  file(RELATIVE_PATH relative ${BIN} ${f})
  if(relative MATCHES "^\\.\\.")
    get_filename_component(relative ${f} NAME)
  endif()
  get_filename_component(folder ${STAGE}/bin/${relative} DIRECTORY)
  file(COPY ${f} DESTINATION ${folder})
endforeach()
file(COPY ${SHARE}/ DESTINATION ${STAGE}/share)
# Names and sources as two lists: a Windows path holds a colon of its own.
set(crlf_names run-tests.cmd programs.txt)
set(crlf_sources ${SOURCE}/run-tests.cmd ${LISTS}/programs.txt)
foreach(name from IN ZIP_LISTS crlf_names crlf_sources)
  file(READ ${from} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  file(WRITE ${STAGE}/${name} "${content}")
endforeach()
file(COPY ${LISTS}/README.md ${LICENSE} DESTINATION ${STAGE})

get_filename_component(package_dir ${ZIP} DIRECTORY)
file(MAKE_DIRECTORY ${package_dir})
sk_zip(${ZIP} ${STAGE})
message(STATUS "test kit: ${ZIP}")
sk_write_sha256sums(${package_dir})
