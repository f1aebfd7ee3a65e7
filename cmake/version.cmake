# Shows the project's version (from the file VERSION) in the program: its first two
# numbers in the banner, all of it in the usage text, and, in the Windows build, all of it in a version resource,
# which the file's properties and inventory tools read.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/main/form1.cpp TARGET_DIRECTORY pennrove_main APPEND PROPERTY COMPILE_DEFINITIONS
  PENNROVE_VERSION_SHORT="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}"
  PENNROVE_VERSION_FULL="${PROJECT_VERSION}")
if(WIN32)
  enable_language(RC)
  configure_file(src/main/pennrove.rc.in pennrove.rc @ONLY)
  target_sources(pennrove PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/pennrove.rc)
endif()
