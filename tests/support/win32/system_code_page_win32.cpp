/*
 * Supplies pairs of ANSI bytes and the UTF-16 text they stand for, after checking that the process
 * really runs under code page 1252, for which the pairs hold.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <stdexcept>

#include "support/system_code_page.h"

std::vector<CodePageText> SystemCodePageSamples() {
  if (GetACP() != 1252) {
    throw std::runtime_error("the Windows tests expect the ANSI code page 1252, not " + std::to_string(GetACP()) +
                             " (scripts/test-windows.sh runs Wine with LC_ALL=en_US.UTF-8)");
  }
  return {
      {"\xE9t\xE9", u"\u00E9t\u00E9"},
      {"\x80 5", u"\u20AC 5"},
      {"Gr\xFC\xDF" "e\x85", u"Gr\u00FC\u00DFe\u2026"},
      {"\x9F\xFF\xA0", u"\u0178\u00FF\u00A0"},
  };
}
