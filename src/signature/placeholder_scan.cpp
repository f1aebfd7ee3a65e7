#include "signature/placeholder_scan.h"

#include "text/ascii.h"

namespace signature {

namespace {

// Whether text[open + 1, close) makes the percent signs at `open` and `close` a
// placeholder of `kinds`; `conditional` tells which kind.
bool IsPlaceholderBody(std::u16string_view text, std::size_t open, std::size_t close, PlaceholderKinds kinds,
                       bool& conditional) {
  std::size_t first = open + 1;
  conditional = kinds == PlaceholderKinds::PlainAndConditional && first < close && text[first] == u'?';
  if (conditional && ++first == close) return false;
  for (std::size_t i = first; i < close; ++i) {
    if (!IsPlaceholderNameCharacter(text[i])) return false;
  }
  return true;
}

}  // namespace

bool IsPlaceholderNameCharacter(char16_t c) {
  return text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == u'-' || c == u'_';
}

// ASCII by the placeholder rule.
std::string NameOf(std::u16string_view text, const PlaceholderSpan& span) {
  return std::string(text.begin() + static_cast<std::ptrdiff_t>(span.NameStart()),
                     text.begin() + static_cast<std::ptrdiff_t>(span.close));
}

std::optional<PlaceholderSpan> FindPlaceholder(std::u16string_view text, std::size_t from,
                                               PlaceholderKinds kinds) {
  std::size_t open = text.find(u'%', from);
  while (open != std::u16string_view::npos) {
    const std::size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) return std::nullopt;
    bool conditional = false;
    if (IsPlaceholderBody(text, open, close, kinds, conditional))
      return PlaceholderSpan{open, close, conditional};
    open = close;
  }
  return std::nullopt;
}

}  // namespace signature
