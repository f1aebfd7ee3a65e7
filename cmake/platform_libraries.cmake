# The libraries each platform's services link against.
if(WIN32)
  target_link_libraries(pennrove_platform PUBLIC wldap32 advapi32 shell32 ole32 uuid user32 mpr secur32)
  # Everything else (the C++ runtime, winpthreads) is linked in, so that pennrove.exe
  # needs no DLL beyond those of Windows itself.
  target_link_options(pennrove_platform PUBLIC -static -static-libgcc -static-libstdc++)
else()
  find_library(LDAP_LIBRARY ldap REQUIRED)
  find_library(LBER_LIBRARY lber REQUIRED)
  find_library(KRB5_LIBRARY krb5 REQUIRED)
  find_library(SASL_LIBRARY sasl2 REQUIRED)
  target_link_libraries(pennrove_platform PUBLIC ${LDAP_LIBRARY} ${LBER_LIBRARY} ${KRB5_LIBRARY} ${SASL_LIBRARY})
  # Where an installed package keeps the site's defaults file when none lies next to
  # the program.
  set(PENNROVE_SETTINGS_FOLDER "/etc/pennrove" CACHE PATH "Folder of the site's settings (POSIX)")
  target_compile_definitions(pennrove_platform PRIVATE PENNROVE_SETTINGS_FOLDER="${PENNROVE_SETTINGS_FOLDER}")
endif()
