// The one rule by which placeholders are found in a signature's text, plain (%name%)
// and conditional (%?name%) alike: every reader of placeholders scans with it, so that
// they all pair the same percent signs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace signature {

// Where a placeholder stands in a text: the positions of its two percent signs. The
// name lies between them, after the "?" of a conditional one.
struct PlaceholderSpan {
  std::size_t open = 0;
  std::size_t close = 0;
  bool conditional = false;  // written %?name%

  std::size_t NameStart() const { return open + (conditional ? 2 : 1); }
  std::size_t NameLength() const { return close - NameStart(); }
};

// Which placeholders a scan finds.
enum class PlaceholderKinds {
  Plain,               // %name% only: "%?name%" is ordinary text
  PlainAndConditional  // %name% and %?name%
};

// The first placeholder of `text` that starts at or after `from`. A placeholder is a
// "%", a name that is empty or made of ASCII letters, digits, "-" and "_" (after one of
// the entry prefixes of SplitValueName, letter case aside, when it has one), and a
// closing "%"; a conditional one has "?" and a non-empty name between them. Between
// two percent signs that enclose anything else, the first is ordinary text and the
// search goes on from the second: so in width="100%"><td height="50%" nothing is a
// placeholder, 100% %title% holds %title%, and "%?%" is ordinary text.
std::optional<PlaceholderSpan> FindPlaceholder(std::u16string_view text, std::size_t from = 0,
                                               PlaceholderKinds kinds = PlaceholderKinds::Plain);

// The name of the placeholder at `span` of `text`.
std::string NameOf(std::u16string_view text, const PlaceholderSpan& span);

// Whether `c` may stand in a placeholder's name: an ASCII letter or digit, '-' or '_'.
bool IsPlaceholderNameCharacter(char16_t c);

// The directory entry whose attribute a placeholder names, told by its prefix.
enum class ValueEntry {
  User,           // no prefix: the logged-on user's
  Manager,        // "manager.": the entry the user's manager attribute names
  Mailbox,        // "mailbox.": the mailbox the signature is made for
  MailboxManager  // "mailbox.manager.": that mailbox's manager
};

// A placeholder name split into its entry and the attribute it names there.
struct ValueName {
  ValueEntry entry = ValueEntry::User;
  std::string attribute;
};

// `name` without its entry prefix ("mailbox.manager.title" gives MailboxManager and
// "title"), letter case aside; a name without one is the user's as it is.
ValueName SplitValueName(std::string_view name);

}  // namespace signature
