#!/usr/bin/env python3
"""Prints the table of upper-case forms in src/platform/posix/letter_case_posix.cpp.

Every character below U+10000 whose upper-case form (Python's, from the Unicode
Character Database it ships) is one other character whose lower-case form is the
character again, as Windows maps letter case: so "ſ", "ς" and "ı" stay as they are,
since "S", "Σ" and "I" are the capitals of "s", "σ" and "i". As runs {first, last, delta, step}: each character
from first to last, step apart, has the upper-case form character + delta.
"""
import unicodedata

upper = {}
for code in range(0x10000):
    if 0xD800 <= code < 0xE000:
        continue
    form = chr(code).upper()
    if len(form) == 1 and form != chr(code) and form.lower() == chr(code):
        upper[code] = ord(form) - code

taken = set()
runs = []
for first in sorted(upper):
    if first in taken:
        continue
    delta = upper[first]
    best = (first, first, 1)
    for step in (1, 2):
        last = first
        # A run of step 2 may not pass over a character of the table.
        while (last + step in upper and upper[last + step] == delta and last + step not in taken
               and (step == 1 or last + 1 not in upper)):
            last += step
        if (last - first) // step > (best[1] - best[0]) // best[2]:
            best = (first, last, step)
    runs.append((best[0], best[1], delta, best[2]))
    taken.update(range(best[0], best[1] + 1, best[2]))

print(f"// Unicode {unicodedata.unidata_version}: {len(upper)} characters in {len(runs)} runs.")
for first, last, delta, step in runs:
    print(f"    {{0x{first:04X}, 0x{last:04X}, {delta}, {step}}},")
