# The build configurations, one folder each below build/, sourced by the scripts that
# build. Each folder is always configured with every option of its configuration set,
# so it keeps one configuration whichever script builds it first.
# Usage: pennrove_configure <posix|sanitize|windows|release>; the folder is build/<name>.
pennrove_configure() {
  local options=()
  case $1 in
    posix) options=(-DCMAKE_BUILD_TYPE=Debug -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=ON) ;;
    sanitize) options=(-DCMAKE_BUILD_TYPE=Debug -DPENNROVE_SANITIZE=ON -DPENNROVE_BENCH=OFF) ;;
    windows) options=(-DCMAKE_BUILD_TYPE=Debug -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=OFF
                      -DPENNROVE_FAULT_POINTS=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake) ;;
    release) options=(-DCMAKE_BUILD_TYPE=Release -DPENNROVE_SANITIZE=OFF -DPENNROVE_BENCH=ON) ;;
    *) echo "ERROR: unknown build configuration $1" >&2; return 1 ;;
  esac
  cmake -S . -B "build/$1" "${options[@]}" >/dev/null
}
