// UTF-8, the text encoding of LDAP: strict decoding of what the server sends (so that
// binary values such as photos are told apart from text) and encoding of what we send.
#pragma once

#include <optional>
#include <string>

// `bytes` as UTF-16 when they are well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no cut-off sequence); nothing otherwise.
std::optional<std::u16string> DecodeUtf8(const std::string& bytes);

// `text` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string EncodeUtf8(const std::u16string& text);
