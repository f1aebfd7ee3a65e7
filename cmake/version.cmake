# Shows the project's version (from the file VERSION) in the program: its first two
# numbers in the banner.
set_property(SOURCE src/main/form1.cpp APPEND PROPERTY COMPILE_DEFINITIONS
  PENNROVE_VERSION_SHORT="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
