// The rules file is read whole and checked before a run touches anything, so that a
// fault in it stops the run with the file, section and line to mend, rather than
// leaving some users' signatures deployed and others not.
#include "main/rules_file.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <unordered_map>

#include "directory/ldap_filter.h"
#include "platform/letter_case.h"
#include "signature/defaults_file.h"
#include "signature/placeholder_scan.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

std::string Utf8(std::u16string_view text) { return text::EncodeUtf8(std::u16string(text), 0xFFFD); }

// A value as written: trimmed, then one pair of quotes around the whole removed; else
// cut before a comment (a ";" first or after a blank), and then unquoted.
std::u16string_view ValueOf(std::u16string_view raw) {
  std::u16string_view value = TrimProfileBlanks(raw);
  const std::u16string_view unquoted = UnquotedProfileValue(value);
  if (unquoted.size() != value.size()) return unquoted;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == u';' && (i == 0 || value[i - 1] == u' ' || value[i - 1] == u'\t'))
      return UnquotedProfileValue(TrimProfileBlanks(value.substr(0, i)));
  }
  return value;
}

class Parser {
 public:
  explicit Parser(const std::string& fileName) : fileName_(fileName) {}

  std::vector<RulesSection> Parse(std::u16string_view text) {
    int number = 0;
    while (!text.empty()) {
      // A line ends at CR LF, LF or CR alone, as a text editor shows it.
      std::size_t end = text.find_first_of(u"\r\n");
      std::u16string_view line = text.substr(0, end);
      if (end == std::u16string_view::npos) {
        end = text.size();
      } else if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') {
        ++end;
      }
      text.remove_prefix(std::min(end + 1, text.size()));
      ++number;
      Line(TrimProfileBlanks(line), number);
    }
    FinishSection();
    return std::move(sections_);
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& what) const {
    if (sections_.empty() || sections_.back().line > line) {
      throw RulesError("Rules file " + fileName_ + ", line " + std::to_string(line) + ": " + what);
    }
    throw RulesError(RulesFault(fileName_, sections_.back().name, line, what));
  }

  void Line(std::u16string_view line, int number) {
    // A NUL is no text: most likely a UTF-16 file without its byte-order mark.
    if (line.find(u'\0') != std::u16string_view::npos)
      Fail(number, "a NUL character (save the file as UTF-8, or as UTF-16 with a byte-order mark)");
    if (line.empty() || line.front() == u';') return;
    if (line.front() == u'[') return Header(line, number);
    if (sections_.empty()) Fail(number, "a line before the first section");
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string_view::npos) Fail(number, "a line without \"=\"");
    const std::string name = Utf8(TrimProfileBlanks(line.substr(0, equals)));
    const std::string value = Utf8(ValueOf(line.substr(equals + 1)));
    Setting(text::AsciiLowerCase(name), name, value, number);
  }

  void Header(std::u16string_view line, int number) {
    const std::size_t close = line.find(u']');
    if (close == std::u16string_view::npos) Fail(number, "a section header without \"]\"");
    const std::u16string_view rest = TrimProfileBlanks(line.substr(close + 1));
    if (!rest.empty() && rest.front() != u';') Fail(number, "text after the section header");
    FinishSection();
    RulesSection section;
    section.name = Utf8(TrimProfileBlanks(line.substr(1, close - 1)));
    section.line = number;
    if (section.name.empty()) Fail(number, "a section without a name");
    // One lookup per section, so that a file of many sections reads in linear time.
    const auto [earlier, fresh] = names_.emplace(platform::FoldedCase(section.name), number);
    if (!fresh) {
      const std::string what = "the section is named twice (line " + std::to_string(earlier->second) + ")";
      sections_.push_back(std::move(section));  // so that the fault names it
      Fail(number, what);
    }
    sections_.push_back(std::move(section));
    seen_.clear();
  }

  void Setting(const std::string& key, const std::string& name, const std::string& value, int number) {
    RulesSection& section = sections_.back();
    if (value.empty()) Fail(number, name + " has no value");
    const auto once = [&] {
      if (!seen_.insert(key).second) Fail(number, name + " is given twice");
    };
    const auto yesNo = [&] {
      once();
      if (text::AsciiEqualIgnoringCase(value, "yes")) return true;
      if (text::AsciiEqualIgnoringCase(value, "no")) return false;
      Fail(number, name + " takes yes or no, not " + value);
    };
    if (key == "path") {
      once();
      section.path = value;
      section.pathLine = number;
    } else if (key == "group") {
      section.groups.push_back(value);
      section.groupLines.push_back(number);
    } else if (key == "notgroup") {
      section.notGroups.push_back(value);
      section.notGroupLines.push_back(number);
    } else if (key == "attribute") {
      const std::size_t equals = value.find('=');
      AttributeCondition condition;
      if (equals != std::string::npos) {
        condition.attribute = Utf8(TrimProfileBlanks(text::DecodeUtf8Lenient(value.substr(0, equals))));
        condition.value = Utf8(TrimProfileBlanks(text::DecodeUtf8Lenient(value.substr(equals + 1))));
      }
      if (!IsPlainAttributeName(condition.attribute) ||
          text::AsciiEqualIgnoringCase(condition.attribute, "dn"))
        Fail(number, "Attribute takes <attribute name>=<value>, not " + value);
      section.attributes.push_back(std::move(condition));
    } else if (key == "under") {
      section.under.push_back(value);
    } else if (key == "accounts") {
      section.accounts.push_back(value);
      NoteSignatureOnly(name, number);
    } else if (key == "new") {
      section.newDefault = yesNo();
      NoteSignatureOnly(name, number);
    } else if (key == "reply") {
      section.replyDefault = yesNo();
      NoteSignatureOnly(name, number);
    } else if (key == "plaintext") {
      section.plainText = yesNo();
      NoteSignatureOnly(name, number);
    } else if (key == "insert") {
      once();
      if (!std::all_of(value.begin(), value.end(), [](char c) {
            return signature::IsPlaceholderNameCharacter(static_cast<unsigned char>(c));
          }))
        Fail(number, "Insert takes a placeholder name of letters, digits, - and _, not " + value);
      section.insert = value;
      insertLine_ = number;
    } else if (key == "permailbox") {
      section.perMailbox = yesNo();
      NoteSignatureOnly(name, number);
    } else if (key == "from" || key == "until") {
      once();
      const std::optional<std::int64_t> when = LocalMinutes(value, key == "until");
      if (!when)
        Fail(number, name + " takes a date 2027-03-01 or a date and time 2027-03-01 08:00, not " + value);
      (key == "from" ? section.from : section.until) = when;
      if (section.from && section.until && *section.until <= *section.from)
        Fail(number, "Until comes before From");
    } else {
      Fail(number, "unknown name " + name);
    }
  }

  // A name only a signature takes, which an insert section refuses.
  void NoteSignatureOnly(const std::string& name, int number) {
    if (signatureOnly_.empty()) signatureOnly_ = {name, number};
  }

  void FinishSection() {
    if (sections_.empty()) return;
    const RulesSection& section = sections_.back();
    if (!section.insert.empty() && !signatureOnly_.empty()) {
      const auto& [name, line] = signatureOnly_;
      Fail(line, name + " does not go with Insert (line " + std::to_string(insertLine_) +
                     "): an insert is no signature of its own");
    }
    signatureOnly_ = {};
    if (!section.path.empty()) return;
    throw RulesError(RulesFault(fileName_, section.name, section.line, "no Path"));
  }

  const std::string& fileName_;
  std::vector<RulesSection> sections_;
  std::set<std::string> seen_;  // the single names the current section has given
  // The first name of the current section that only a signature takes, with its line.
  struct Noted {
    std::string name;
    int line = 0;
    bool empty() const { return line == 0; }
  } signatureOnly_;
  int insertLine_ = 0;
  std::unordered_map<std::string, int> names_;  // each section's name, folded, with its line
};

// The parts of a distinguished name: its relative names, each as a lower-cased
// attribute type and its value, blanks around "," "+" and "=" dropped. Escaped
// characters ("\," or "\2C") stay as written, apart from their hex digits' case.
std::vector<std::pair<std::string, std::string>> DnParts(std::string_view dn) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::string current;
  const auto finish = [&] {
    const std::u16string units = text::DecodeUtf8Lenient(current);
    const std::size_t equals = units.find(u'=');
    const std::u16string_view view(units);
    const std::u16string_view type = TrimProfileBlanks(view.substr(0, equals));
    const std::u16string_view value =
        equals == std::u16string::npos ? std::u16string_view() : TrimProfileBlanks(view.substr(equals + 1));
    parts.emplace_back(text::AsciiLowerCase(Utf8(type)), Utf8(value));
    current.clear();
  };
  for (std::size_t i = 0; i < dn.size(); ++i) {
    if (dn[i] == '\\' && i + 1 < dn.size()) {
      current += dn[i];
      current += dn[++i];
    } else if (dn[i] == ',' || dn[i] == ';') {
      finish();
    } else {
      current += dn[i];
    }
  }
  if (!current.empty() || !parts.empty()) finish();
  return parts;
}

bool SamePart(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) {
  return a.first == b.first && platform::EqualIgnoringCase(a.second, b.second);
}

// Whether `dn` lies below `ancestor`: it ends with all of the ancestor's parts and has
// more of its own.
bool LiesUnder(std::string_view dn, std::string_view ancestor) {
  const auto parts = DnParts(dn);
  const auto above = DnParts(ancestor);
  if (above.empty() || parts.size() <= above.size()) return false;
  return std::equal(above.begin(), above.end(), parts.end() - static_cast<std::ptrdiff_t>(above.size()),
                    SamePart);
}

// The common name of a group from its DN: the value of a first part "CN=...", with
// escapes undone ("\," gives ",", "\2C" too).
std::string CommonName(std::string_view dn) {
  const auto parts = DnParts(dn);
  if (parts.empty() || parts.front().first != "cn") return {};
  const std::string& escaped = parts.front().second;
  std::string name;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\' || i + 1 == escaped.size()) {
      name += escaped[i];
    } else if (i + 2 < escaped.size() && hex(escaped[i + 1]) >= 0 && hex(escaped[i + 2]) >= 0) {
      name += static_cast<char>(hex(escaped[i + 1]) * 16 + hex(escaped[i + 2]));
      i += 2;
    } else {
      name += escaped[++i];
    }
  }
  return name;
}

// A DN as one text that is the same bytes for DNs whose parts are the same one by one
// (SamePart): each part's type and folded value, each ended by a NUL, which no part
// holds. Empty for no parts.
std::string DnKey(std::string_view dn) {
  std::string key;
  for (const auto& [type, value] : DnParts(dn)) {
    key += type;
    key += '\0';
    key += platform::FoldedCase(value);
    key += '\0';
  }
  return key;
}

bool MemberOf(const UserFacts& user, const std::string& group) { return user.groups.Holds(group); }

bool HoldsValue(const UserFacts& user, const AttributeCondition& condition) {
  if (!user.values) return false;
  const std::vector<std::string> values = user.values(condition.attribute);
  return std::any_of(values.begin(), values.end(), [&](const std::string& value) {
    return platform::EqualIgnoringCase(value, condition.value);
  });
}

}  // namespace

std::string RulesFault(const std::string& fileName, const std::string& section, int line,
                       const std::string& what) {
  return "Rules file " + fileName + ", section [" + section + "], line " + std::to_string(line) + ": " + what;
}

std::vector<RulesSection> ParseRules(std::u16string_view text, const std::string& fileName) {
  return Parser(fileName).Parse(text);
}

std::vector<RulesSection> ReadRulesFile(const std::string& path) {
  const std::optional<std::u16string> text = ReadProfileText(path);
  if (!text) throw RulesError("Could not read rules file " + path);
  return ParseRules(*text, path);
}

GroupSet::GroupSet(const std::vector<std::string>& dns) {
  for (const std::string& dn : dns) {
    const std::string name = CommonName(dn);
    if (!name.empty()) commonNames_.insert(platform::FoldedCase(name));
    std::string key = DnKey(dn);
    if (!key.empty()) dns_.insert(std::move(key));
  }
}

bool GroupSet::Holds(const std::string& name) const {
  if (commonNames_.count(platform::FoldedCase(name))) return true;
  const std::string key = DnKey(name);
  return !key.empty() && dns_.count(key);
}

std::optional<std::int64_t> LocalMinutes(std::string_view text, bool endOfDay) {
  const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    if (at + count > text.size()) return std::nullopt;
    int number = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!text::IsAsciiDigit(text[i])) return std::nullopt;
      number = number * 10 + (text[i] - '0');
    }
    return number;
  };
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  if (!date.ok()) return std::nullopt;
  const std::int64_t minutes = std::int64_t{std::chrono::sys_days(date).time_since_epoch().count()} * 24 * 60;
  if (text.size() == 10) return endOfDay ? minutes + 24 * 60 : minutes;
  const auto hour = digits(11, 2), minute = digits(14, 2);
  if (text.size() != 16 || text[10] != ' ' || text[13] != ':' || !hour || !minute || *hour > 23 ||
      *minute > 59)
    return std::nullopt;
  return minutes + *hour * 60 + *minute + (endOfDay ? 1 : 0);
}

bool SectionApplies(const RulesSection& section, const UserFacts& user) {
  if ((section.from && user.now < *section.from) || (section.until && user.now >= *section.until))
    return false;
  for (const std::string& group : section.notGroups) {
    if (user.entryFound && MemberOf(user, group)) return false;
  }
  const bool needsEntry = !section.groups.empty() || !section.attributes.empty() || !section.under.empty();
  if (needsEntry && !user.entryFound) return false;
  for (const std::string& group : section.groups) {
    if (!MemberOf(user, group)) return false;
  }
  for (const AttributeCondition& condition : section.attributes) {
    if (!HoldsValue(user, condition)) return false;
  }
  for (const std::string& dn : section.under) {
    if (!LiesUnder(user.dn, dn)) return false;
  }
  return true;
}

bool SectionCoversAccount(const RulesSection& section, const std::string& address) {
  return section.accounts.empty() ||
         std::any_of(section.accounts.begin(), section.accounts.end(),
                     [&](const std::string& pattern) { return platform::WildcardMatches(pattern, address); });
}

std::vector<std::string> ConditionAttributes(const std::vector<RulesSection>& sections) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const RulesSection& section : sections) {
    for (const AttributeCondition& condition : section.attributes) {
      if (seen.insert(text::AsciiLowerCase(condition.attribute)).second) names.push_back(condition.attribute);
    }
  }
  return names;
}

bool NamesGroups(const std::vector<RulesSection>& sections) {
  return std::any_of(sections.begin(), sections.end(), [](const RulesSection& section) {
    return !section.groups.empty() || !section.notGroups.empty();
  });
}

GroupNames GroupsToLookUp(const std::vector<RulesSection>& sections) {
  GroupNames names;
  std::set<std::string> seenNames, seenDns;
  const auto addName = [&](const std::string& name) {
    if (seenNames.insert(platform::FoldedCase(name)).second) names.commonNames.push_back(name);
  };
  const auto add = [&](const std::string& name) {
    addName(name);
    const auto parts = DnParts(name);
    if (parts.empty() || parts.front().first.empty() || parts.front().second.empty()) return;
    if (parts.front().first == "cn") {
      addName(CommonName(name));
    } else if (seenDns.insert(DnKey(name)).second) {
      names.dns.push_back(name);
    }
  };
  for (const RulesSection& section : sections) {
    for (const std::string& group : section.groups) add(group);
    for (const std::string& group : section.notGroups) add(group);
  }
  return names;
}

std::vector<std::string> UnknownGroupWarnings(const std::vector<RulesSection>& sections,
                                              const GroupSet& existing, const std::string& fileName) {
  std::vector<std::string> warnings;
  for (const RulesSection& section : sections) {
    std::vector<std::pair<int, const std::string*>> unknown;  // by line, as the file has them
    for (std::size_t i = 0; i < section.groups.size(); ++i) {
      if (!existing.Holds(section.groups[i])) unknown.emplace_back(section.groupLines[i], &section.groups[i]);
    }
    for (std::size_t i = 0; i < section.notGroups.size(); ++i) {
      if (!existing.Holds(section.notGroups[i]))
        unknown.emplace_back(section.notGroupLines[i], &section.notGroups[i]);
    }
    std::stable_sort(unknown.begin(), unknown.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [line, name] : unknown) {
      warnings.push_back("No group " + *name + " in the directory (rules file " + fileName + ", section [" +
                         section.name + "], line " + std::to_string(line) + ")");
    }
  }
  return warnings;
}
