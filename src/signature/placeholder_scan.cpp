#include "signature/placeholder_scan.h"

#include "text/ascii.h"

namespace signature {

namespace {

// The prefixes of SplitValueName, longest first, so that "mailbox.manager." is not
// taken for "mailbox." and an attribute "manager.".
struct Prefix {
  std::string_view text;
  ValueEntry entry;
};
constexpr Prefix kPrefixes[] = {{"mailbox.manager.", ValueEntry::MailboxManager},
                                {"mailbox.", ValueEntry::Mailbox},
                                {"manager.", ValueEntry::Manager}};

// The length of the entry prefix `text` starts with; 0 for none.
template <typename Text>
std::size_t PrefixLength(Text text, ValueEntry* entry = nullptr) {
  for (const Prefix& prefix : kPrefixes) {
    if (text.size() < prefix.text.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < prefix.text.size() && same; ++i) {
      const auto c = text[i];
      same = c == prefix.text[i] || (c >= 'A' && c <= 'Z' && c + ('a' - 'A') == prefix.text[i]);
    }
    if (!same) continue;
    if (entry != nullptr) *entry = prefix.entry;
    return prefix.text.size();
  }
  return 0;
}

// Whether text[open + 1, close) makes the percent signs at `open` and `close` a
// placeholder of `kinds`; `conditional` tells which kind.
bool IsPlaceholderBody(std::u16string_view text, std::size_t open, std::size_t close, PlaceholderKinds kinds,
                       bool& conditional) {
  std::size_t first = open + 1;
  conditional = kinds == PlaceholderKinds::PlainAndConditional && first < close && text[first] == u'?';
  if (conditional && ++first == close) return false;
  // A prefixed name has a name after its prefix: "%manager.%" is ordinary text.
  const std::size_t prefix = PrefixLength(text.substr(first, close - first));
  if (prefix > 0 && first + prefix == close) return false;
  for (std::size_t i = first + prefix; i < close; ++i) {
    if (!IsPlaceholderNameCharacter(text[i])) return false;
  }
  return true;
}

}  // namespace

bool IsPlaceholderNameCharacter(char16_t c) {
  return text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == u'-' || c == u'_';
}

ValueName SplitValueName(std::string_view name) {
  ValueName split;
  split.attribute = std::string(name.substr(PrefixLength(name, &split.entry)));
  return split;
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
