# The device manager's contract: include/SKDeviceManager.idl compiled by widl into the C/C++
# header SKDeviceManager.h, the GUID definitions and the type library SKDeviceManager.tlb.
# sk_device_contract gives the header and links the GUIDs; SK_DEVICE_CONTRACT_TLB is the type
# library's path in the build.
#   widl          comes with the MinGW-w64 tools (<triple>-widl; MSYS2: its tools-git package)
#   oaidl.idl     the system IDL files of Wine (libwine-dev), or on Windows those of MSYS2's
#                 MinGW-w64 headers
#   stdole2.tlb   of the target's word size, for importlib: Wine's, or on Windows Windows' own
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(sk_widl_triple x86_64-w64-mingw32)
  set(sk_widl_arch --win64)
  set(sk_wine_dlls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  set(sk_windows_tlbs "$ENV{SystemRoot}/System32")
else()
  set(sk_widl_triple i686-w64-mingw32)
  set(sk_widl_arch --win32)
  set(sk_wine_dlls /usr/lib/i386-linux-gnu/wine/i386-windows)
  set(sk_windows_tlbs "$ENV{SystemRoot}/SysWOW64" "$ENV{SystemRoot}/System32")
endif()
find_program(SK_WIDL NAMES ${sk_widl_triple}-widl widl REQUIRED)
if(CMAKE_HOST_WIN32)
  find_path(SK_SYSTEM_IDL_DIR oaidl.idl REQUIRED)
  find_path(SK_STDOLE2_DIR stdole2.tlb PATHS ${sk_windows_tlbs} NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
else()
  find_path(SK_SYSTEM_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(SK_STDOLE2_DIR stdole2.tlb PATHS ${sk_wine_dlls} NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
endif()

set(sk_idl ${PROJECT_SOURCE_DIR}/include/SKDeviceManager.idl)
set(sk_contract_dir ${CMAKE_BINARY_DIR}/generated)
set(SK_DEVICE_CONTRACT_HEADER ${sk_contract_dir}/SKDeviceManager.h)
set(SK_DEVICE_CONTRACT_TLB ${sk_contract_dir}/SKDeviceManager.tlb)
set(sk_contract_guids ${sk_contract_dir}/SKDeviceManager_i.c)
# widl writes the time it runs into the type library (a "Created by WIDL ... at" text and the
# time itself) and takes no SOURCE_DATE_EPOCH, so it runs with the clock stopped at the release
# time (-f: without it faketime only starts the clock there, and a run across a second differs).
# MSYS2 packages no faketime: a native build there writes the time it runs (its type library is
# not the release's, which only the Linux build makes).
if(CMAKE_HOST_WIN32)
  find_program(SK_FAKETIME faketime)
else()
  find_program(SK_FAKETIME faketime REQUIRED)
endif()
set(sk_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${SK_SOURCE_DATE_EPOCH})
string(TIMESTAMP sk_widl_time "%Y-%m-%d %H:%M:%S" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${sk_saved_epoch}")
set(sk_widl ${SK_WIDL} ${sk_widl_arch} -I${SK_SYSTEM_IDL_DIR} -L${SK_STDOLE2_DIR})
set(sk_widl_stopped_clock "")
if(SK_FAKETIME)
  set(sk_widl_stopped_clock ${CMAKE_COMMAND} -E env TZ=UTC ${SK_FAKETIME} -f "${sk_widl_time}")
endif()
add_custom_command(
  OUTPUT ${SK_DEVICE_CONTRACT_HEADER} ${sk_contract_guids} ${SK_DEVICE_CONTRACT_TLB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sk_contract_dir}
  COMMAND ${sk_widl} -h -H ${SK_DEVICE_CONTRACT_HEADER} ${sk_idl}
  COMMAND ${sk_widl} -u -o ${sk_contract_guids} ${sk_idl}
  COMMAND ${sk_widl_stopped_clock} ${sk_widl} -t -T ${SK_DEVICE_CONTRACT_TLB} ${sk_idl}
  DEPENDS ${sk_idl}
  COMMENT "Device manager contract: SKDeviceManager.h and SKDeviceManager.tlb"
  VERBATIM)

add_library(sk_device_contract STATIC ${sk_contract_guids} ${SK_DEVICE_CONTRACT_HEADER})
target_include_directories(sk_device_contract PUBLIC ${sk_contract_dir})
target_link_libraries(sk_device_contract PUBLIC ole32 oleaut32 PRIVATE sk_options)
# The type library is built with everything else, so tests and the release find it.
add_custom_target(sk_device_contract_tlb ALL DEPENDS ${SK_DEVICE_CONTRACT_TLB})
add_dependencies(sk_device_contract sk_device_contract_tlb)
