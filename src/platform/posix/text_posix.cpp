// The code pages on POSIX are tables of the characters of the bytes 80 to FF, every
// other byte being the character of the same number; the file code page is
// Windows-1252. Encoding looks a character up in the table's pairs sorted by character.
#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "platform/posix/code_page_tables.h"
#include "platform/text.h"

namespace platform {

namespace {

using code_pages::kTables;

// The bytes 80 to FF of a table by their characters, in the order of the characters.
using ReverseTable = std::array<std::pair<char16_t, unsigned char>, 128>;

constexpr ReverseTable Reversed(const code_pages::Table& table) {
  ReverseTable reverse{};
  for (std::size_t i = 0; i < table.high.size(); ++i) {
    reverse[i] = {table.high[i], static_cast<unsigned char>(0x80 + i)};
  }
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

template <std::size_t... Index>
constexpr std::array<ReverseTable, sizeof...(Index)> AllReversed(std::index_sequence<Index...>) {
  return {Reversed(kTables[Index])...};
}

constexpr auto kReversed = AllReversed(std::make_index_sequence<std::size(kTables)>());

// The table of `codePage`: Windows-1252 for kFileCodePage and any number without one.
std::size_t TableOf(CodePage codePage) {
  const auto has = [](CodePage number) {
    return [number](const code_pages::Table& table) { return table.number == number; };
  };
  auto found = std::find_if(std::begin(kTables), std::end(kTables), has(codePage));
  if (found == std::end(kTables)) found = std::find_if(std::begin(kTables), std::end(kTables), has(1252));
  return static_cast<std::size_t>(found - std::begin(kTables));
}

// The byte of `unit` in table `table`, or -1 when the code page has none for it.
int ByteOf(char16_t unit, std::size_t table) {
  if (unit < 0x80) return unit;
  const ReverseTable& reverse = kReversed[table];
  const auto found =
      std::lower_bound(reverse.begin(), reverse.end(), std::pair<char16_t, unsigned char>(unit, 0));
  return found != reverse.end() && found->first == unit ? found->second : -1;
}

}  // namespace

std::u16string DecodeAnsi(std::string_view bytes, CodePage codePage) {
  const std::array<char16_t, 128>& high = kTables[TableOf(codePage)].high;
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text[i] = byte >= 0x80 ? high[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return text;
}

bool EncodeAnsi(std::u16string_view text, std::string& out, CodePage codePage) {
  const std::size_t old = out.size();
  out.resize(old + text.size());
  char* put = out.data() + old;
  // Most signature text is ASCII: one OR over all of it (which the compiler can
  // vectorise) tells, and then the bytes are a plain narrowing copy.
  unsigned bits = 0;
  for (const char16_t unit : text) bits |= unit;
  if (bits < 0x80) {
    std::copy(text.begin(), text.end(), put);
    return true;
  }
  const std::size_t table = TableOf(codePage);
  bool complete = true;
  for (const char16_t unit : text) {
    const int byte = ByteOf(unit, table);
    if (byte < 0) {
      complete = false;
      *put++ = '?';
    } else {
      *put++ = static_cast<char>(byte);
    }
  }
  return complete;
}

}  // namespace platform
