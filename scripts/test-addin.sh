#!/usr/bin/env bash
# Tests the Outlook add-in (addin/): its event handler under Node's test runner against the
# Office.js stand-in, its page in headless Chromium served by a throwaway nginx over HTTPS,
# and its manifest as make_addin.py fills it.
set -euo pipefail
cd "$(dirname "$0")/.."
node --test addin/test/
python3 -m unittest discover -s addin/test -p '*_test.py'
