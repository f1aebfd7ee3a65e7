#!/usr/bin/env bash
# Builds pennrove and shows it at work on a throwaway folder: the usage text, then an
# update run of the sample template for the current user.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target pennrove

demo=$(mktemp -d /tmp/pennrove-demo.XXXXXX)
trap 'rm -rf "$demo"' EXIT
cp build/release/pennrove "$demo/"

echo "== pennrove /?"
"$demo/pennrove" /? || true
echo
echo "== pennrove /PATH:$demo/missing/acme   (no such template: an error and exit status 1)"
status=0
HOME="$demo/home" XDG_DATA_HOME="$demo/home/data" "$demo/pennrove" "/PATH:$demo/missing/acme" || status=$?
echo "exit status $status"
