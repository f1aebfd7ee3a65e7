#include "signature/placeholders.h"

#include <cstdint>
#include <cstring>

#include "signature/line_buffer.h"
#include "text/utf8.h"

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

// Appends the name of every placeholder of `kinds` in `line` to `names`, in order.
void AppendNames(const std::u16string& line, PlaceholderKinds kinds, std::vector<std::string>& names) {
  if (!HasPercent(line)) return;
  for (auto span = FindPlaceholder(line, 0, kinds); span;
       span = FindPlaceholder(line, span->close + 1, kinds))
    names.push_back(NameOf(line, *span));
}

}  // namespace

// Every placeholder is resolved first, left to right, so that the result is allocated
// once at its exact size: growing it while it is written would, for a long line, hold
// the old and the new result beside the line. Then one pass copies the text outside
// placeholders and puts each value in place; values are never scanned again. A "%"
// that starts no placeholder is kept as it stands.
std::u16string ExpandLine(std::u16string line, const PlaceholderResolver& resolve, SignatureFormat format) {
  if (!HasPercent(line)) return line;
  std::vector<std::pair<PlaceholderSpan, std::u16string>> values;
  std::size_t size = line.size();
  for (auto found = FindPlaceholder(line); found; found = FindPlaceholder(line, found->close + 1)) {
    std::u16string value = InFileSyntax(text::DecodeUtf8Lenient(resolve(NameOf(line, *found))), format);
    size = size - (found->close + 1 - found->open) + value.size();
    values.emplace_back(*found, std::move(value));
  }
  if (values.empty()) return line;
  std::u16string out;
  out.reserve(size);
  std::size_t done = 0;
  for (const auto& [span, value] : values) {
    out.append(line, done, span.open - done);
    out += value;
    done = span.close + 1;
  }
  out.append(line, done, std::u16string::npos);
  return out;
}

void AppendPlaceholderNames(const std::u16string& line, std::vector<std::string>& names) {
  AppendNames(line, PlaceholderKinds::Plain, names);
}

std::vector<std::string> PlaceholderNames(const std::string& path, LineBuffer& buffer) {
  buffer.Clear();
  buffer.LoadFromFile(path);
  std::vector<std::string> names = PlaceholderNames(buffer);
  buffer.Clear();
  return names;
}

std::vector<std::string> PlaceholderNames(const LineBuffer& buffer) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < buffer.Count(); ++i)
    AppendNames(buffer.Get(i), PlaceholderKinds::PlainAndConditional, names);
  return names;
}

std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults) {
  if (std::optional<std::string> given = valueSwitch(name)) return std::move(*given);
  if (std::string value = lookupAttribute(name); !value.empty()) return value;
  return defaults.Read(name);
}

}  // namespace signature
