# Shows the project's version (from the file VERSION) in the program: its first two
# numbers in the banner, all of it in the usage text, and, in the Windows build, all of it in a version resource,
# which the file's properties and inventory tools read, and in the application manifest.
# A publish records it with what each user folder was made from.
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/main/form1.cpp ${PROJECT_SOURCE_DIR}/src/main/form1_publish.cpp TARGET_DIRECTORY pennrove_main APPEND PROPERTY COMPILE_DEFINITIONS
  PENNROVE_VERSION_SHORT="${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}"
  PENNROVE_VERSION_FULL="${PROJECT_VERSION}")
# Each Windows program has a resource script of its own (its name in the version
# resource) around the one application manifest.
if(WIN32)
  enable_language(RC)
  configure_file(src/main/pennrove.manifest.in pennrove.manifest @ONLY)
  foreach(PENNROVE_PROGRAM pennrove pennrovew)
    set(PENNROVE_DESCRIPTION "Pennrove - Outlook Signature Updater")
    if(PENNROVE_PROGRAM STREQUAL "pennrovew")
      string(APPEND PENNROVE_DESCRIPTION " (no console)")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${PENNROVE_PROGRAM}.rc)
    configure_file(src/main/pennrove.rc.in ${script} @ONLY)
    target_sources(${PENNROVE_PROGRAM} PRIVATE ${script})
    set_property(SOURCE ${script} APPEND PROPERTY INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR})
    set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pennrove.manifest)
  endforeach()
endif()
