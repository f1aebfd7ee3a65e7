// The rules file of the "RULES" switch: one INI file that says, for a whole
// organisation, which templates each user gets and which of them become the default
// signatures of which mail accounts. A section names one template and the conditions
// under which it applies; every applying template is deployed in one run.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "directory/directory.h"

// One condition "Attribute=<attribute>=<value>": the user's entry holds the value in
// the attribute, letter case aside.
struct AttributeCondition {
  std::string attribute;
  std::string value;

  bool operator==(const AttributeCondition&) const = default;
};

// One section of a rules file, as written: the template and when it applies.
struct RulesSection {
  std::string name;  // the text between "[" and "]", trimmed
  int line = 0;      // of the "[name]" line, counted from 1
  std::string path;  // the template folder, as written ("Path")
  int pathLine = 0;
  std::vector<std::string> groups;     // "Group": each must hold
  std::vector<int> groupLines;         // the line of each
  std::vector<std::string> notGroups;  // "NotGroup": none may hold
  std::vector<int> notGroupLines;      // the line of each
  std::vector<AttributeCondition> attributes;
  std::vector<std::string> under;     // "Under": DNs the user's entry lies below
  std::vector<std::string> accounts;  // "Accounts" patterns; none: every account
  bool newDefault = false;            // "New=yes"
  bool replyDefault = false;          // "Reply=yes"
  bool plainText = true;              // "PlainText=no": no plain text made from the web page
  bool perMailbox = false;            // "PerMailbox=yes": a copy for each mailbox, as for mailbox values
  // "From" and "Until": the section applies from `from` up to before `until`, in minutes
  // of local time since 1970-01-01 00:00 (see LocalMinutes); none: no bound.
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> until;
  // "Insert": the section is no signature but an insert: the placeholder of this name
  // stands, in every template, for the fragment in the folder of `path`.
  std::string insert;

  bool operator==(const RulesSection&) const = default;
};

// A rules file that cannot be used. Its message names the file, and the section and
// line where the fault lies, as the "ERROR: " line prints it.
class RulesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The sections of the rules file text `text` (whose name `fileName` the errors carry),
// in file order. The lines follow the defaults file's rules (names without regard to
// ASCII letter case, blanks around names and values ignored, one pair of matching
// quotes around a value removed, lines starting with ";" ignored), and further: an
// unquoted value ends before a ";" that starts it or follows a blank (a comment), as
// does a section header after its "]"; lines end at CR LF, LF or CR; the names are
// Path, Group, NotGroup, Attribute, Under, Accounts, New, Reply, PlainText, PerMailbox,
// From, Until and Insert; Group, NotGroup, Attribute, Under and Accounts may come on
// several lines, the others once; New, Reply, PlainText and PerMailbox take yes or no.
// Throws RulesError for anything else: a NUL character, text before the first
// section, a header without its "]" or with text after it, an empty or repeated
// section name (letter case aside), a line without "=", an unknown name, an empty
// value, a repeated single name, an Attribute that is no "<attribute name>=<value>", a
// section without Path, an Insert that is no placeholder name, an insert section that
// says New, Reply, Accounts, PlainText or PerMailbox (which only a signature takes).
std::vector<RulesSection> ParseRules(std::u16string_view text, const std::string& fileName);

// The sections of the rules file at `path`, read as the defaults file is (UTF-16 after
// a byte-order mark, else UTF-8 or the code page). Throws RulesError when the file
// cannot be read or ParseRules refuses it.
std::vector<RulesSection> ReadRulesFile(const std::string& path);

// The message of a RulesError about `section` at `line` of `fileName`:
// "Rules file <file>, section [<section>], line <n>: <what>".
std::string RulesFault(const std::string& fileName, const std::string& section, int line,
                       const std::string& what);

// Groups given by their distinguished names, each folded once into its common name
// (the value of a first part "CN=...", escapes undone) and its whole DN (letter case
// and the blanks around a DN's separators aside), so that asking whether a name of the
// rules file is among them is one lookup, whatever their number.
class GroupSet {
 public:
  GroupSet() = default;
  GroupSet(std::initializer_list<std::string> dns) : GroupSet(std::vector<std::string>(dns)) {}
  explicit GroupSet(const std::vector<std::string>& dns);

  // Whether `name` (a Group or NotGroup value) is the cn or the DN of one of the groups.
  bool Holds(const std::string& name) const;

 private:
  std::unordered_set<std::string> commonNames_;
  std::unordered_set<std::string> dns_;
};

// What the conditions of a section are tested against: the user's directory entry.
struct UserFacts {
  std::int64_t now = 0;  // the local time of the run, in LocalMinutes
  bool entryFound = false;
  std::string dn;   // the entry's distinguished name
  GroupSet groups;  // the user's groups
  // Every text value of an attribute of the entry (asked for in the same search).
  std::function<std::vector<std::string>(const std::string&)> values;
};

// A local date "2027-03-01" or date and time "2027-03-01 08:00" in minutes since
// 1970-01-01 00:00 of the same clock; a date alone is its day's first minute, or with
// `endOfDay` the first minute after it. Nothing for anything else (a date that does not
// exist, another form).
std::optional<std::int64_t> LocalMinutes(std::string_view text, bool endOfDay = false);

// Whether `user.now` lies in the section's window and every condition of `section`
// holds for the user (a section without conditions applies to everyone). A group condition names a group by
// its cn or its whole DN; names, values and DNs compare without regard to letter case, and DNs without regard
// to the blanks around their separators. Without an entry, only a section whose conditions are all NotGroup
// applies.
bool SectionApplies(const RulesSection& section, const UserFacts& user);

// Whether the section's Accounts patterns take the account `address` (no pattern: every
// account does): patterns whose "*" stands for any run of characters and "?" for one
// character, letter case aside (platform::WildcardMatches).
bool SectionCoversAccount(const RulesSection& section, const std::string& address);

// The names of the attributes the conditions of `sections` read, each once.
std::vector<std::string> ConditionAttributes(const std::vector<RulesSection>& sections);

// Whether any section names a group.
bool NamesGroups(const std::vector<RulesSection>& sections);

// What the directory is asked for to find every group the sections name, each once:
// each name as a common name, and a name that is a DN as its first part's cn (the
// answer is matched against the whole DN), or whole where that part is no cn.
GroupNames GroupsToLookUp(const std::vector<RulesSection>& sections);

// The warnings for the Group and NotGroup lines of `sections` that name no group among
// `existing` (the groups the directory holds by those names), in file order:
// "No group <name> in the directory (rules file <file>, section [<section>], line <n>)".
std::vector<std::string> UnknownGroupWarnings(const std::vector<RulesSection>& sections,
                                              const GroupSet& existing, const std::string& fileName);
