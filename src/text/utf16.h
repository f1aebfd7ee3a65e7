// UTF-16 as bytes: the form in which the registry keeps text (little-endian) and one
// of the forms of 16-bit signature files (either byte order).
#pragma once

#include <string>
#include <string_view>

namespace text {

enum class ByteOrder { LittleEndian, BigEndian };

// `text` as little-endian bytes, two per unit.
std::string EncodeUtf16LittleEndian(std::u16string_view text);

// Appends the units of `bytes` in the given byte order to `text`. An odd last byte
// forms a unit whose missing byte is zero.
void AppendUtf16Units(std::string_view bytes, ByteOrder order, std::u16string& text);

// Little-endian UTF-16 bytes as text, up to the first zero unit (an odd last byte is
// no unit).
std::u16string DecodeUtf16LittleEndian(std::string_view bytes);

}  // namespace text
