#!/usr/bin/env bash
# Fails when a C or C++ file of the project differs from the style in .clang-format,
# naming the files; `clang-format -i <file>` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
if [ ${#unformatted[@]} -gt 0 ]; then
  printf 'ERROR: not formatted as .clang-format says (clang-format -i mends them):\n'
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "Formatting checked."
