#!/usr/bin/env bash
# Tests the Outlook add-in (addin/): its event handler under Node's test runner against the
# Office.js stand-in, its page in headless Chromium served by a throwaway nginx over HTTPS,
# and its manifest as make_addin.py fills it; and the gallery page of a published folder
# (tests/browser/) in headless Chromium, opened as a file.
set -euo pipefail
cd "$(dirname "$0")/.."
# PENNROVE_ADDIN_BUILD names a build folder that holds the programs the browser tests run
# (the test command's sanitizer build); by default the posix build is made.
build=${PENNROVE_ADDIN_BUILD:-build/posix}
if [ -z "${PENNROVE_ADDIN_BUILD:-}" ]; then
  source scripts/build-config.sh
  [ -f build/posix/CMakeCache.txt ] || pennrove_configure posix
  cmake --build build/posix -j"${PENNROVE_JOBS:-2}" --target pennrove pennrove_test_directory pennrove_gallery_page \
    >/dev/null
fi
PENNROVE_BROWSER_BUILD=$build node --test addin/test/ tests/browser/
python3 -m unittest discover -s addin/test -p '*_test.py'
