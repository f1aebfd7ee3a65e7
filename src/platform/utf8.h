// UTF-8, portable: the 8-bit text of the POSIX build and the text encoding of LDAP.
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

}  // namespace platform
