#include "signature/placeholders.h"

#include <cstdint>
#include <cstring>

#include "platform/text.h"

namespace signature {

namespace {

// Most lines hold no "%", so they are told apart four characters at a time: a lane
// of x ^ "%%%%" is zero exactly where x holds "%", and (y - 1 per lane) & ~y & top bit
// per lane is non-zero exactly when some lane of y is zero.
bool HasPercent(const std::u16string& line) {
  constexpr std::uint64_t kPercents = 0x0025002500250025ULL;
  constexpr std::uint64_t kOnes = 0x0001000100010001ULL;
  constexpr std::uint64_t kTopBits = 0x8000800080008000ULL;
  const std::size_t whole = line.size() / 4 * 4;
  std::uint64_t found = 0;
  for (std::size_t i = 0; i < whole; i += 4) {
    std::uint64_t word;
    std::memcpy(&word, line.data() + i, sizeof word);
    word ^= kPercents;
    found |= (word - kOnes) & ~word & kTopBits;
  }
  for (std::size_t i = whole; i < line.size(); ++i) found |= line[i] == u'%';
  return found != 0;
}

}  // namespace

// One pass from left to right: text outside placeholders is copied, each %name% is
// replaced by its value, and the scan goes on after the closing "%", so a value is
// never looked at again. A "%" with no closing "%" on the line starts no placeholder:
// the rest of the line, from that "%", is kept as it stands.
std::u16string ExpandLine(const std::u16string& line, const PlaceholderResolver& resolve) {
  if (!HasPercent(line)) return line;
  std::size_t open = line.find(u'%');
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

std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults) {
  if (std::optional<std::string> given = valueSwitch(name)) return std::move(*given);
  if (std::string value = lookupAttribute(name); !value.empty()) return value;
  return defaults.Read(name);
}

}  // namespace signature
