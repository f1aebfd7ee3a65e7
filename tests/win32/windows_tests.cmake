# Windows-only test pieces, included by tests/CMakeLists.txt in the Windows build.

# The stand-in for the mail client that the process tests start as outlook.exe.
add_executable(window_app win32/window_app.cpp)
target_link_options(window_app PRIVATE -static -static-libgcc -static-libstdc++)
target_link_libraries(window_app PRIVATE user32 advapi32 pennrove_warnings)
add_dependencies(pennrove_tests window_app)
target_compile_definitions(pennrove_test_support PUBLIC WINDOW_APP_EXE="$<TARGET_FILE:window_app>")

# pennrove.exe must run on a bare Windows: it may import only DLLs of Windows itself.
if(CMAKE_CROSSCOMPILING)
  find_program(PENNROVE_OBJDUMP NAMES ${CMAKE_CXX_COMPILER_TARGET}-objdump x86_64-w64-mingw32-objdump REQUIRED)
  add_test(NAME pennrove_imports_only_system_dlls
           COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${PENNROVE_OBJDUMP} -DEXECUTABLE=$<TARGET_FILE:pennrove>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/check_system_dlls.cmake)
endif()

# The event log writer's reports as Wine traces them (see check_event_log_trace.cmake).
if(CMAKE_CROSSCOMPILING)
  add_test(NAME pennrove_event_log_trace
           COMMAND ${CMAKE_COMMAND} -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DTESTS=$<TARGET_FILE:pennrove_tests>
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/win32/check_event_log_trace.cmake)
  set_tests_properties(pennrove_event_log_trace PROPERTIES TIMEOUT 300)
endif()

# The test directory fixture finds a free port with Winsock.
target_link_libraries(pennrove_test_support PUBLIC ws2_32)

# The tests of text outside ASCII once more under each other ANSI code page they are
# written for, and the code pages a template may declare, which read the same under
# every one: Wine takes the code page from the locale it runs in. The default run above
# is the Western one, 1252.
foreach(codePage IN ITEMS "1250;pl_PL.UTF-8" "1251;ru_RU.UTF-8")
  list(GET codePage 0 number)
  list(GET codePage 1 locale)
  add_test(NAME pennrove_text_cp${number}
           COMMAND pennrove_tests --gtest_color=no --gtest_filter=Win32Text*:TextContract.EachDeclarable*)
  set_tests_properties(pennrove_text_cp${number} PROPERTIES TIMEOUT 300
                       ENVIRONMENT "LC_ALL=${locale};PENNROVE_EXPECTED_ACP=${number}")
endforeach()
