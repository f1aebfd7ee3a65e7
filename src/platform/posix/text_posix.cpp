// The file code page on POSIX is Windows-1252: the bytes 80 to 9F by a table, every
// other byte being the character of the same number.
#include <algorithm>
#include <array>

#include "platform/text.h"

namespace platform {

namespace {

// The characters of the bytes 80 to 9F. The five bytes Windows-1252 leaves undefined
// map to the control characters of the same number, as Windows maps them.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// The byte of `unit`, or -1 when Windows-1252 has none for it.
int ByteOf(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  const auto found = std::find(kHighControls.begin(), kHighControls.end(), unit);
  return found == kHighControls.end() ? -1 : static_cast<int>(0x80 + (found - kHighControls.begin()));
}

}  // namespace

std::u16string DecodeAnsi(std::string_view bytes) {
  std::u16string text(bytes.size(), u'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text[i] = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
  }
  return text;
}

bool EncodeAnsi(std::u16string_view text, std::string& out) {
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
  bool complete = true;
  for (const char16_t unit : text) {
    const int byte = ByteOf(unit);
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
