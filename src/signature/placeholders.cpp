#include "signature/placeholders.h"

#include <stdexcept>

std::u16string ExpandPlaceholders(const std::u16string&, const PlaceholderResolver&) {
  throw std::runtime_error("placeholder expansion is not built yet");
}

std::string ResolvePlaceholder(const std::string&, const TQuibUtil&,
                               const std::function<std::string(const std::string&)>&,
                               const TDefaultsFile&) {
  throw std::runtime_error("placeholder expansion is not built yet");
}
