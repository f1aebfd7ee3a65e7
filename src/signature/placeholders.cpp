#include "signature/placeholders.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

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
// the old and the new result beside the line. What is kept of each placeholder until
// then is the number of its value among the line's distinct values (a line may hold
// millions of placeholders but few names), each value written in the file's syntax
// once. Then one pass copies the text outside placeholders and puts each value in
// place; values are never scanned again. A "%" that starts no placeholder is kept as it
// stands.
std::u16string ExpandLine(std::u16string line, const PlaceholderResolver& resolve, SignatureFormat format) {
  if (!HasPercent(line)) return line;
  struct Value {
    std::string given;  // as resolve gave it
    std::u16string written;
  };
  std::vector<Value> values;
  std::unordered_map<std::string, std::uint32_t> latest;  // by name, its last value's number
  std::vector<std::uint32_t> chosen;                      // of each placeholder in turn
  std::size_t size = line.size();
  for (auto found = FindPlaceholder(line); found; found = FindPlaceholder(line, found->close + 1)) {
    std::string name = NameOf(line, *found);
    std::string given = resolve(name);
    const auto known = latest.find(name);
    std::uint32_t number = known == latest.end() ? 0 : known->second;
    if (known == latest.end() || values[number].given != given) {
      number = static_cast<std::uint32_t>(values.size());
      std::u16string written = InFileSyntax(text::DecodeUtf8Lenient(given), format);
      values.push_back({std::move(given), std::move(written)});
      latest[std::move(name)] = number;
    }
    size = size - (found->close + 1 - found->open) + values[number].written.size();
    chosen.push_back(number);
  }
  if (chosen.empty()) return line;
  std::u16string out;
  out.reserve(size);
  std::size_t done = 0;
  std::size_t next = 0;
  for (auto found = FindPlaceholder(line); found; found = FindPlaceholder(line, found->close + 1)) {
    out.append(line, done, found->open - done);
    out += values[chosen[next++]].written;
    done = found->close + 1;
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
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < buffer.Count(); ++i) {
    const std::u16string& line = buffer.Get(i);
    if (!HasPercent(line)) continue;
    constexpr PlaceholderKinds kinds = PlaceholderKinds::PlainAndConditional;
    for (auto span = FindPlaceholder(line, 0, kinds); span;
         span = FindPlaceholder(line, span->close + 1, kinds)) {
      std::string name = NameOf(line, *span);
      if (seen.insert(name).second) names.push_back(std::move(name));
    }
  }
  return names;
}

std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults) {
  if (std::optional<std::string> given = valueSwitch(name)) return std::move(*given);
  if (std::string value = lookupAttribute(name); !value.empty()) return value;
  return defaults.Read(name);
}

}  // namespace signature
