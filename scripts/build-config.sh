# The build configurations, one folder each, sourced by the scripts that build. Each
# folder is always configured with every option of its configuration set, so it keeps
# one configuration whichever script builds it first.
# Usage: pennrove_configure <posix|sanitize|windows|release|deb> [folder]; the folder is
# build/<name> unless given.
#   posix     the native program, tests and benchmarks, for development
#   sanitize  the native program and tests under AddressSanitizer and
#             UndefinedBehaviorSanitizer, built with clang so that the fuzz targets
#             (libFuzzer) come out of the same build
#   windows   the Windows program and its tests as released: optimised, with no path
#             of the machine and no link time in the program, so that the package is
#             made from this very build
#   release   the native program optimised, for the demo and the benchmarks
#   deb       the native program as the Debian package ships it: optimised, with
#             Debian's hardening flags (dpkg-buildflags), no path of the machine and
#             no debug information, whose paths would change the program's build id
# All but posix are unity builds (each room's sources compiled a few at a time as one),
# which halves the time of a build from scratch; posix compiles every source alone, as
# a check that each includes what it uses.
pennrove_configure() {
  local options=()
  case $1 in
    posix) options=(-DCMAKE_BUILD_TYPE=Debug -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=ON -DCMAKE_UNITY_BUILD=OFF) ;;
    sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DPENNROVE_SANITIZE=ON -DPENNROVE_FUZZ=ON -DPENNROVE_BENCH=OFF
                       -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON) ;;
    windows) options=(-DCMAKE_BUILD_TYPE=Release -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=OFF
                      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
                      -DPENNROVE_REPRODUCIBLE=ON -DCMAKE_UNITY_BUILD=ON) ;;
    release) options=(-DCMAKE_BUILD_TYPE=Release -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=ON -DCMAKE_UNITY_BUILD=ON) ;;
    deb) options=(-DCMAKE_BUILD_TYPE=Release -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=OFF -DPENNROVE_REPRODUCIBLE=ON
                  -DCMAKE_UNITY_BUILD=ON
                  "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get CXXFLAGS)"
                  "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)") ;;
    *) echo "ERROR: unknown build configuration $1" >&2; return 1 ;;
  esac
  cmake -S . -B "${2:-build/$1}" "${options[@]}" >/dev/null
}
