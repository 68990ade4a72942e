# Signs FILE in place with osslsigncode (SHA-256): run by the release copy (SKSigning.cmake) with
# OSSLSIGNCODE, PKCS12, PASSWORD_FILE (may be empty) and TIME (the signing time, Unix seconds).
# The password comes from PASSWORD_FILE, else from $SK_SIGN_PASSWORD through a pipe: never as an
# argument, so no process list shows it.
cmake_minimum_required(VERSION 3.25)
set(signed ${FILE}.signed)
file(REMOVE ${signed})
set(sign ${OSSLSIGNCODE} sign -pkcs12 ${PKCS12} -h sha256 -n SKControl -time ${TIME})
if(PASSWORD_FILE)
  execute_process(COMMAND ${sign} -readpass ${PASSWORD_FILE} -in ${FILE} -out ${signed}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
elseif(DEFINED ENV{SK_SIGN_PASSWORD})
  # printf is the shell's own: the password reaches osslsigncode's standard input alone.
  execute_process(COMMAND sh -c "printf '%s' \"$SK_SIGN_PASSWORD\" | \"$@\"" sh ${sign} -readpass - -in ${FILE} -out ${signed}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
else()
  message(FATAL_ERROR "signing ${FILE}: no password for ${PKCS12}: set SK_SIGN_PASSWORD_FILE, or SK_SIGN_PASSWORD in the build's environment")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "osslsigncode could not sign ${FILE} (${rc}):\n${out}")
endif()
file(RENAME ${signed} ${FILE})
