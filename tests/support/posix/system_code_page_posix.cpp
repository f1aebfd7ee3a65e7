#include "support/system_code_page.h"

std::vector<CodePageText> SystemCodePageSamples() {
  return {
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE2\x82\xAC 5", u"\u20AC 5"},
      {"Gr\xC3\xBC\xC3\x9F" "e\xE2\x80\xA6", u"Gr\u00FC\u00DFe\u2026"},
      {"\xC5\xBC\xC3\xB3\xC5\x82w \xD0\x96 \xF0\x9F\x98\x80", u"\u017C\u00F3\u0142w \u0416 \U0001F600"},
  };
}
