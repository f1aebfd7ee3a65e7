// UTF-8 in both directions, in bulk over the whole string with a fast path for runs
// of ASCII, because whole signature files pass through here.
#include "text/utf8.h"

#include <type_traits>

namespace text {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence that starts at text[i] (a byte of 0x80 or above). Returns the
// number of bytes it takes and sets `codePoint`, or returns 0 when it does not decode
// (overlong forms, surrogates, values above U+10FFFF, missing continuation bytes).
std::size_t DecodeSequence(std::string_view text, std::size_t i, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(byte)) return 0;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
  return length;
}

// Writes `codePoint` as UTF-8 at `out` and returns the position after it.
char* PutUtf8(char* out, char32_t codePoint) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// Whether every character is below 0x80. Written as one OR over the whole text so that
// the compiler can use vector instructions: most signature text is plain ASCII, and
// then both conversions are a plain widening or narrowing copy.
template <typename String>
bool IsAscii(const String& text) {
  unsigned bits = 0;
  for (const auto c : text) bits |= static_cast<std::make_unsigned_t<typename String::value_type>>(c);
  return bits < 0x80;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes `text` into `out`. Lenient: every byte that does not start a valid sequence
// becomes one U+FFFD and decoding goes on with the next byte. Strict: such a byte makes
// it return false. The result never has more units than the text has bytes, so it is
// written in place into a string of that size and cut to length at the end.
bool Decode(const std::string& text, bool strict, std::u16string& out) {
  if (IsAscii(text)) {
    // Built in place: assign() from iterators of another type would first build a
    // temporary string, twice the memory of a large file.
    out = std::u16string(text.begin(), text.end());
    return true;
  }
  out.assign(text.size(), u'\0');
  char16_t* put = out.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    while (i < size && static_cast<unsigned char>(text[i]) < 0x80)
      *put++ = static_cast<unsigned char>(text[i++]);
    if (i == size) break;
    char32_t codePoint = 0;
    const std::size_t length = DecodeSequence(text, i, codePoint);
    if (length == 0) {
      if (strict) return false;
      *put++ = kReplacement;
      ++i;
      continue;
    }
    if (codePoint < 0x10000) {
      *put++ = static_cast<char16_t>(codePoint);
    } else {
      codePoint -= 0x10000;
      *put++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
      *put++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    }
    i += length;
  }
  out.resize(static_cast<std::size_t>(put - out.data()));
  return true;
}

std::size_t Utf8Length(char32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

}  // namespace

std::optional<std::u16string> DecodeUtf8(const std::string& bytes) {
  std::u16string out;
  if (!Decode(bytes, true, out)) return std::nullopt;
  return out;
}

std::u16string DecodeUtf8Lenient(const std::string& bytes) {
  std::u16string out;
  Decode(bytes, false, out);
  return out;
}

// Two passes: the first measures the result, the second writes it in place.
std::string EncodeUtf8(const std::u16string& text, char32_t loneSurrogate) {
  if (IsAscii(text)) return std::string(text.begin(), text.end());
  const std::size_t size = text.size();
  std::size_t length = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      length += 1;
    } else if (unit < 0x800) {
      length += 2;
    } else if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(text[i + 1])) {
      length += 4, ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      length += Utf8Length(loneSurrogate);
    } else {
      length += 3;
    }
  }
  std::string out(length, '\0');
  char* put = out.data();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      *put++ = static_cast<char>(unit);
    } else if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(text[i + 1])) {
      put = PutUtf8(put, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      put = PutUtf8(put, loneSurrogate);
    } else {
      put = PutUtf8(put, unit);
    }
  }
  return out;
}

std::size_t DecodeUtf8Character(std::string_view text, std::size_t i, char32_t& codePoint) {
  if (i >= text.size()) return 0;
  if (static_cast<unsigned char>(text[i]) < 0x80) {
    codePoint = static_cast<unsigned char>(text[i]);
    return 1;
  }
  return DecodeSequence(text, i, codePoint);
}

}  // namespace text
