// 8-bit text is UTF-8 on POSIX.
#include "platform/text.h"
#include "platform/utf8.h"

namespace platform {

std::u16string ToUtf16(const std::string& text) { return DecodeUtf8Lenient(text); }

std::string ToEightBit(const std::u16string& text) { return EncodeUtf8(text, U'?'); }

}  // namespace platform
