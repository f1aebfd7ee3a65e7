# The Windows program carries its own message table (src/main/pennrove_messages.mc,
# compiled by windmc), so that the Event Viewer shows the text of each entry of the
# source Pennrove once the installer names pennrove.exe as its message file.
if(WIN32)
  find_program(PENNROVE_WINDMC NAMES ${CMAKE_CXX_COMPILER_TARGET}-windmc x86_64-w64-mingw32-windmc windmc REQUIRED)
  set(messages ${CMAKE_CURRENT_BINARY_DIR}/messages)
  add_custom_command(
    OUTPUT ${messages}/pennrove_messages.rc ${messages}/MSG00409.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${messages}
    COMMAND ${PENNROVE_WINDMC} -h ${messages} -r ${messages} ${CMAKE_CURRENT_SOURCE_DIR}/src/main/pennrove_messages.mc
    DEPENDS src/main/pennrove_messages.mc
    COMMENT "Compiling the event message table")
  target_sources(pennrove PRIVATE ${messages}/pennrove_messages.rc)
  set_property(SOURCE ${messages}/pennrove_messages.rc APPEND PROPERTY OBJECT_DEPENDS ${messages}/MSG00409.bin)
  set_property(SOURCE ${messages}/pennrove_messages.rc APPEND PROPERTY INCLUDE_DIRECTORIES ${messages})
endif()
