// UTF-8: the 8-bit text of the POSIX build and the text encoding of LDAP.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// `bytes` as UTF-16 when they are well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no cut-off sequence); nothing otherwise. Tells
// text apart from binary values such as photos.
std::optional<std::u16string> DecodeUtf8(const std::string& bytes);

// The character whose UTF-8 sequence starts at text[i]: sets `codePoint` and returns
// the number of bytes of the sequence (1 to 4); returns 0 (and `codePoint` means
// nothing) when no well-formed sequence starts there or `i` is past the end.
std::size_t DecodeUtf8Character(std::string_view text, std::size_t i, char32_t& codePoint);

// `bytes` as UTF-16, every byte that does not start a well-formed sequence becoming
// one U+FFFD.
std::u16string DecodeUtf8Lenient(const std::string& bytes);

// `text` as UTF-8; an unpaired surrogate becomes `loneSurrogate`.
std::string EncodeUtf8(const std::u16string& text, char32_t loneSurrogate);

}  // namespace text
