# sk_add_version_resource(TARGET "description")
#   Gives a program or DLL a VERSIONINFO resource carrying the project's version, so Explorer's
#   properties and GetFileVersionInfo show which release a file belongs to. A target gets one at
#   most: later calls for the same target do nothing.
function(sk_add_version_resource target description)
  get_target_property(done ${target} SK_VERSION_RESOURCE)
  if(done)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(SK_RC_FILE_TYPE VFT_APP)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(SK_RC_FILE_TYPE VFT_DLL)
  else()
    message(FATAL_ERROR "sk_add_version_resource: ${target} is neither a program nor a DLL")
  endif()

  set(tweak ${PROJECT_VERSION_TWEAK})
  if("${tweak}" STREQUAL "")
    set(tweak 0)
  endif()
  set(SK_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(SK_RC_DESCRIPTION "${description}")
  set(SK_RC_TARGET ${target})

  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in template)
  string(CONFIGURE "${template}" content @ONLY)
  # file(GENERATE) resolves the output file name, which is known only at generation time.
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  file(GENERATE OUTPUT ${rc} CONTENT "${content}")
  target_sources(${target} PRIVATE ${rc})
  set_target_properties(${target} PROPERTIES SK_VERSION_RESOURCE ON)
endfunction()
