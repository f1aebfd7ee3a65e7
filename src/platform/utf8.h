// UTF-8, portable: the 8-bit text of the POSIX build and the text encoding of LDAP;
// and the little-endian UTF-16 bytes of the registry's text.
#pragma once

#include <optional>
#include <string>

namespace platform {

// `bytes` as UTF-16 when they are well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no cut-off sequence); nothing otherwise. Tells
// text apart from binary values such as photos.
std::optional<std::u16string> DecodeUtf8(const std::string& bytes);

// `bytes` as UTF-16, every byte that does not start a well-formed sequence becoming
// one U+FFFD.
std::u16string DecodeUtf8Lenient(const std::string& bytes);

// `text` as UTF-8; an unpaired surrogate becomes `loneSurrogate`.
std::string EncodeUtf8(const std::u16string& text, char32_t loneSurrogate);

// UTF-16 text as little-endian bytes, the form in which the registry keeps text.
std::string EncodeUtf16LittleEndian(const std::u16string& text);

// Little-endian UTF-16 bytes as text, up to the first zero unit (an odd last byte is
// no unit).
std::u16string DecodeUtf16LittleEndian(const std::string& bytes);

}  // namespace platform
