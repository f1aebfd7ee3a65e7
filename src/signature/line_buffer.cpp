#include "signature/line_buffer.h"

#include <stdexcept>

void LineBuffer::LoadFromFile(const std::string&) {
  throw std::runtime_error("signature file rewriting is not built yet");
}

void LineBuffer::Store(std::size_t, const std::u16string&) {
  throw std::runtime_error("signature file rewriting is not built yet");
}

void LineBuffer::SaveToFile(const std::string&) const {
  throw std::runtime_error("signature file rewriting is not built yet");
}
