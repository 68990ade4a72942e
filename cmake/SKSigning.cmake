# Authenticode signatures (SHA-256) on the release's DLLs and EXEs, made by osslsigncode when a
# PKCS#12 file is given:
#   SK_SIGN_PKCS12           the certificate and its key (cache variable, or environment variable
#                            at configure time)
#   SK_SIGN_PASSWORD_FILE    a file holding its password (cache or environment variable), or
#   SK_SIGN_PASSWORD         the password itself, in the environment of the build only
# The password never stands on a command line nor in the cache, and nothing prints it. Without a
# certificate the release is unsigned, and configuring says so.
set(SK_SIGN_PKCS12 "$ENV{SK_SIGN_PKCS12}" CACHE FILEPATH "PKCS#12 file whose certificate signs the release")
set(SK_SIGN_PASSWORD_FILE "$ENV{SK_SIGN_PASSWORD_FILE}" CACHE FILEPATH "File holding the PKCS#12 file's password")

if(SK_SIGN_PKCS12)
  if(NOT EXISTS ${SK_SIGN_PKCS12})
    message(FATAL_ERROR "SK_SIGN_PKCS12 names ${SK_SIGN_PKCS12}, which does not exist")
  endif()
  if(SK_SIGN_PASSWORD_FILE AND NOT EXISTS ${SK_SIGN_PASSWORD_FILE})
    message(FATAL_ERROR "SK_SIGN_PASSWORD_FILE names ${SK_SIGN_PASSWORD_FILE}, which does not exist")
  endif()
  find_program(SK_OSSLSIGNCODE osslsigncode)
  if(NOT SK_OSSLSIGNCODE)
    message(FATAL_ERROR "osslsigncode not found: it signs the release (scripts/setup.sh installs it)")
  endif()
  message(STATUS "Release binaries are signed with the certificate in ${SK_SIGN_PKCS12}")
else()
  message(STATUS "Release binaries are not signed: no SK_SIGN_PKCS12 given")
endif()

# sk_sign_commands(FILE OUT): into OUT, the custom-command lines that sign FILE in place (none
# without a certificate). The signing time is the build's fixed time, so that two builds with one
# certificate agree.
function(sk_sign_commands file out)
  set(commands "")
  if(SK_SIGN_PKCS12)
    set(commands COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DOSSLSIGNCODE=${SK_OSSLSIGNCODE}
      -DPKCS12=${SK_SIGN_PKCS12} -DPASSWORD_FILE=${SK_SIGN_PASSWORD_FILE} -DTIME=${SK_SOURCE_DATE_EPOCH}
      -P ${PROJECT_SOURCE_DIR}/cmake/SKSign.cmake)
  endif()
  set(${out} ${commands} PARENT_SCOPE)
endfunction()
