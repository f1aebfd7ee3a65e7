#include "signature/placeholders.h"

#include <cstdint>
#include <cstring>

#include "platform/text.h"
#include "signature/line_buffer.h"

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

// Where one placeholder stands in a line: the positions of its opening and closing "%".
struct PlaceholderSpan {
  std::size_t open;
  std::size_t close;
};

// The first placeholder of `line` that opens at or after `from`; nothing when there is
// none. This is the one place that decides what a placeholder is: expansion and the
// listing of names both scan with it. A "%" with no closing "%" on the line starts no
// placeholder.
std::optional<PlaceholderSpan> FindPlaceholder(const std::u16string& line, std::size_t from) {
  const std::size_t open = line.find(u'%', from);
  if (open == std::u16string::npos) return std::nullopt;
  const std::size_t close = line.find(u'%', open + 1);
  if (close == std::u16string::npos) return std::nullopt;
  return PlaceholderSpan{open, close};
}

// The placeholder's name as 8-bit text.
std::string NameOf(const std::u16string& line, const PlaceholderSpan& span) {
  return platform::ToEightBit(line.substr(span.open + 1, span.close - span.open - 1));
}

}  // namespace

// One pass from left to right: text outside placeholders is copied, each %name% is
// replaced by its value, and the scan goes on after the closing "%", so a value is
// never looked at again. The unterminated rest of a line, from a "%" without a closing
// one, is kept as it stands.
std::u16string ExpandLine(const std::u16string& line, const PlaceholderResolver& resolve) {
  if (!HasPercent(line)) return line;
  std::u16string out;
  out.reserve(line.size());
  std::size_t done = 0;
  for (auto span = FindPlaceholder(line, 0); span; span = FindPlaceholder(line, done)) {
    out.append(line, done, span->open - done);
    out += platform::ToUtf16(resolve(NameOf(line, *span)));
    done = span->close + 1;
  }
  out.append(line, done, std::u16string::npos);
  return out;
}

void AppendPlaceholderNames(const std::u16string& line, std::vector<std::string>& names) {
  if (!HasPercent(line)) return;
  for (auto span = FindPlaceholder(line, 0); span; span = FindPlaceholder(line, span->close + 1)) {
    names.push_back(NameOf(line, *span));
  }
}

std::vector<std::string> PlaceholderNames(const std::string& path, LineBuffer& buffer) {
  buffer.Clear();
  buffer.LoadFromFile(path);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < buffer.Count(); ++i) AppendPlaceholderNames(buffer.Get(i), names);
  buffer.Clear();
  return names;
}

std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults) {
  if (std::optional<std::string> given = valueSwitch(name)) return std::move(*given);
  if (std::string value = lookupAttribute(name); !value.empty()) return value;
  return defaults.Read(name);
}

}  // namespace signature
