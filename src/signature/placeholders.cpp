#include "signature/placeholders.h"

#include "platform/text.h"
#include "quibutil/quibutil.h"

// One pass from left to right: text outside placeholders is copied, each %name% is
// replaced by its value, and the scan goes on after the closing "%", so a value is
// never looked at again. A "%" with no closing "%" on the line starts no placeholder:
// the rest of the line, from that "%", is kept as it stands.
std::u16string ExpandPlaceholders(const std::u16string& line, const PlaceholderResolver& resolve) {
  std::size_t open = line.find(u'%');
  if (open == std::u16string::npos) return line;
  std::u16string out;
  out.reserve(line.size());
  std::size_t done = 0;
  while (open != std::u16string::npos) {
    const std::size_t close = line.find(u'%', open + 1);
    if (close == std::u16string::npos) break;
    out.append(line, done, open - done);
    out += platform::ToUtf16(resolve(platform::ToEightBit(line.substr(open + 1, close - open - 1))));
    done = close + 1;
    open = line.find(u'%', done);
  }
  out.append(line, done, std::u16string::npos);
  return out;
}

std::string ResolvePlaceholder(const std::string& name, const TQuibUtil& switches,
                               const std::function<std::string(const std::string&)>& lookupAttribute,
                               const TDefaultsFile& defaults) {
  if (const SwitchResult given = switches.FindSwitch("VALUE-" + name); given.found) return given.value;
  if (std::string value = lookupAttribute(name); !value.empty()) return value;
  return defaults.Read(name);
}
