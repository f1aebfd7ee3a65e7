# Cross-compiles the Windows build with mingw-w64 (posix thread model, so that
# std::thread and friends work) and runs its programs under Wine through
# wine-run.sh, with a Wine prefix of its own inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PENNROVE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PENNROVE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PENNROVE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${PENNROVE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PENNROVE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CMAKE_BINARY_DIR is not known yet when the toolchain file is read the first time,
# so the emulator finds the build folder through the variable wine-run.sh is given.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
