# Fails when EXECUTABLE imports a DLL that is not part of Windows itself.
# Usage: cmake -DOBJDUMP=<objdump> -DEXECUTABLE=<file.exe> -P check_system_dlls.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed
  kernel32 advapi32 user32 shell32 wldap32 mpr msvcrt ntdll gdi32 ole32 oleaut32 shlwapi ws2_32 secur32
  crypt32 bcrypt userenv version rpcrt4 comctl32 comdlg32 netapi32 psapi)

execute_process(COMMAND ${OBJDUMP} -p ${EXECUTABLE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXECUTABLE} failed")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imported DLL found in ${EXECUTABLE}: not a Windows program?")
endif()

set(foreign)
foreach(line ${imports})
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(name IN_LIST allowed OR name MATCHES "^api-ms-win-crt-")
    message(STATUS "system DLL: ${dll}")
  else()
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXECUTABLE} needs DLLs outside Windows: ${foreign}")
endif()
