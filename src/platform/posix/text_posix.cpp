#include <stdexcept>

#include "platform/text.h"

namespace platform {
std::u16string ToUtf16(const std::string&) { throw std::runtime_error("text conversion is not built yet"); }
std::string ToEightBit(const std::u16string&) { throw std::runtime_error("text conversion is not built yet"); }
}  // namespace platform
