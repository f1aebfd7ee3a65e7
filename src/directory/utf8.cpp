/*
 * Converts between UTF-8 bytes and UTF-16 text. Decoding takes one sequence at a time: the lead
 * byte gives the length and the first bits, each continuation byte adds six more, and the finished
 * code is checked before it is appended. The first fault discards the whole result. Encoding joins
 * surrogate pairs and replaces lone halves, so its output decodes again.
 */
#include "directory/utf8.h"

namespace {

// The number of continuation bytes after `lead` and the bits the lead contributes;
// false for a byte that cannot start a sequence.
bool ReadLead(unsigned char lead, int& continuations, char32_t& code) {
  if (lead < 0x80) {
    continuations = 0;
    code = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    code = lead & 0x07u;
  } else {
    return false;
  }
  return true;
}

// Whether `code`, read from a sequence of 1 + `continuations` bytes, is a scalar
// value written in its shortest form.
bool IsShortestScalar(char32_t code, int continuations) {
  // Indexed by the continuation count: the smallest code that needs that many. E0 80 80 yields 0,
  // below 0x800, and is refused.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[continuations]) return false;
  if (code >= 0xD800 && code <= 0xDFFF) return false;
  return code <= 0x10FFFF;
}

void AppendUtf16(char32_t code, std::u16string& out) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // U+1F600 leaves 0xF600, which splits into D83D and DE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

// Does not check `code`; the caller must rule out surrogates and values above U+10FFFF.
void AppendUtf8(char32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::optional<std::u16string> DecodeUtf8(const std::string& bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    int continuations = 0;
    char32_t code = 0;
    if (!ReadLead(static_cast<unsigned char>(bytes[i]), continuations, code)) return std::nullopt;
    // Keeps the reads of bytes[i + k] below in range: E2 82 at the end has two bytes left but
    // needs three.
    if (bytes.size() - i <= static_cast<std::size_t>(continuations)) return std::nullopt;
    for (int k = 1; k <= continuations; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!IsShortestScalar(code, continuations)) return std::nullopt;
    AppendUtf16(code, text);
    i += 1 + continuations;
  }
  return text;
}

std::string EncodeUtf8(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    const bool high = code >= 0xD800 && code <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // The increment consumes the low half too, so the loop does not meet it again as unpaired.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(code, bytes);
  }
  return bytes;
}
