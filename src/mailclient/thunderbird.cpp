/*
 * Turns the text of Thunderbird's profile files into preference lists and writes a block of
 * signature preferences back. Lines go through ForEachLine and PrefReader into Pref values in file
 * order, and lookups go through Find, so the order in which files are read decides which value
 * counts. Identities are derived from such a list, and SignaturePrefs builds the wanted list that
 * PlanSignaturePrefs compares and SetSignaturePrefs applies. No state is held between calls: what
 * an earlier run set is known from the block in user.js alone, so SetSignaturePrefs reads that
 * block before replacing it.
 */
#include "mailclient/thunderbird.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "platform/profile_lock.h"
#include "platform/replacement_file.h"
#include "text/utf8.h"

namespace mailclient {

namespace {

// FindBlock compares whole lines with the two markers. If their wording changed, blocks already in
// users' files would no longer be found, and WithManagedBlock would append a second block while
// the old one stayed in force.
constexpr std::string_view kBegin =
    "// pennrove: begin (these lines are rewritten at every logon; edits are lost)";
constexpr std::string_view kEnd = "// pennrove: end";
// The leading "//" makes the line a comment to Thunderbird, so the preference behind it is noted
// without being set. ReadManagedBlock strips this prefix and parses the rest as an ordinary
// preference line.
constexpr std::string_view kClear = "// pennrove: clear ";
constexpr const char* kOwnFolder = "pennrove";

// Reads the literals of one preference line, position by position.
class PrefReader {
 public:
  // Keeps a view and no copy, so the caller's text must outlive the reader.
  explicit PrefReader(std::string_view line) : line_(line) {}

  void SkipBlanks() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t')) ++at_;
  }
  // Moves past the word only on a match. After a miss just the blanks are gone, so Value can try
  // "true", then "false", then a number at the same place. Word ends are not checked: "truex"
  // passes here and fails at the ")" that ParsePrefLine takes next.
  bool Take(std::string_view word) {
    SkipBlanks();
    if (line_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // Only blanks, a "//" comment or a line end are left.
  bool AtEnd() {
    SkipBlanks();
    const std::string_view rest = line_.substr(at_);
    return rest.empty() || rest == "\r" || rest.starts_with("//");
  }

  std::optional<std::string> String() {
    SkipBlanks();
    if (at_ >= line_.size() || (line_[at_] != '"' && line_[at_] != '\'')) return std::nullopt;
    const char quote = line_[at_++];
    std::u16string units;
    std::string bytes;  // the raw run since the last escape, UTF-8 still
    const auto flush = [&]() -> bool {
      const std::optional<std::u16string> decoded = text::DecodeUtf8(bytes);
      if (!decoded) return false;
      units += *decoded;
      bytes.clear();
      return true;
    };
    while (at_ < line_.size()) {
      const char c = line_[at_++];
      if (c == quote) {
        if (!flush()) return std::nullopt;
        for (std::size_t i = 0; i < units.size(); ++i) {  // surrogates must pair
          const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
          const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
          if (low) return std::nullopt;
          if (high) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
          }
        }
        return text::EncodeUtf8(units, U'\uFFFD');
      }
      if (c == '\r' || c == '\n') return std::nullopt;
      if (c != '\\') {
        bytes += c;
        continue;
      }
      if (at_ >= line_.size()) return std::nullopt;
      const char escape = line_[at_++];
      // An empty result means the escape is none of n, r and t.
      const std::string simple = escape == 'n' ? "\n" : escape == 'r' ? "\r" : escape == 't' ? "\t" : "";
      if (escape == '\\' || escape == '"' || escape == '\'') {
        bytes += escape;
      } else if (!simple.empty()) {
        bytes += simple;
      } else if (escape == 'x' || escape == 'u') {
        const std::size_t digits = escape == 'x' ? 2 : 4;
        std::uint32_t unit = 0;
        for (std::size_t i = 0; i < digits; ++i) {
          if (at_ >= line_.size()) return std::nullopt;
          const char h = line_[at_++];
          const int value = h >= '0' && h <= '9'   ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
          if (value < 0) return std::nullopt;
          unit = unit * 16 + static_cast<std::uint32_t>(value);
        }
        // The raw run in front of the escape has to be decoded first, or its characters would end
        // up behind the escaped one.
        if (!flush()) return std::nullopt;
        units += static_cast<char16_t>(unit);
      } else {
        return std::nullopt;
      }
    }
    // Reached when the line ends before the closing quote.
    return std::nullopt;
  }

  std::optional<PrefValue> Value() {
    if (std::optional<std::string> text = String()) return PrefValue::Of(std::move(*text));
    if (Take("true")) return PrefValue::Of(true);
    if (Take("false")) return PrefValue::Of(false);
    SkipBlanks();
    const bool negative = at_ < line_.size() && line_[at_] == '-';
    if (at_ < line_.size() && (line_[at_] == '-' || line_[at_] == '+')) ++at_;
    std::int64_t number = 0;
    std::size_t digits = 0;
    for (; at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9'; ++at_, ++digits) {
      number = number * 10 + (line_[at_] - '0');
      // Checked at each digit so that the sum cannot overflow: it is at most 2147483648 before the
      // next digit, and ten times that fits in 64 bits. 2147483648 itself must pass here because
      // -2147483648 is valid; the range check after the sign is applied turns away the positive
      // one.
      if (number > (std::int64_t{1} << 31)) return std::nullopt;
    }
    // A lone sign, or nothing where the value should stand, is not a number.
    if (digits == 0) return std::nullopt;
    number = negative ? -number : number;
    if (number > INT32_MAX || number < INT32_MIN) return std::nullopt;
    PrefValue value;
    value.type = PrefValue::Type::Integer;
    value.integer = number;
    return value;
  }

 private:
  std::string_view line_;
  // Never greater than line_.size(); the substr calls rely on this, as they throw for a start
  // beyond the end.
  std::size_t at_ = 0;
};

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The file's bytes; nothing when it is missing.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::exists(platform::FileSystemPath(path), error)) return std::nullopt;
  // Binary mode keeps CR LF pairs as they are on Windows. The offsets of ReadPrefLines and the
  // unchanged rest of a rewritten file depend on having the exact bytes.
  std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
  if (!file) throw std::runtime_error("Could not read " + path + ": it cannot be opened");
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw std::runtime_error("Could not read " + path + ": a read failed");
  return bytes;
}

// Commit comes last, so content whose Write threw is not committed. A runtime_error leaves here
// with the path in front of its own text.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
  try {
    platform::ReplacementFile file(path);
    file.Write(bytes);
    file.Commit();
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Could not write " + path + ": " + failure.what());
  }
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::PathSeparator() + name;
}

// Splits at commas, trims the items and drops empty ones: "id1, ,id2" gives id1 and id2, and an
// empty list gives none.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    if (std::string item = Trimmed(std::string_view(list).substr(start, comma - start)); !item.empty())
      items.push_back(std::move(item));
    // After the last item comma equals list.size(), so start becomes one more than the size and
    // the loop ends.
    start = comma + 1;
  }
  return items;
}

const PrefValue* Find(const std::vector<Pref>& prefs, const std::string& name) {
  // The last line of a name wins, as Thunderbird reads them in order.
  const auto found =
      std::find_if(prefs.rbegin(), prefs.rend(), [&](const Pref& pref) { return pref.name == name; });
  // The pointer leads into `prefs` and is good only until that vector changes or goes away.
  return found == prefs.rend() ? nullptr : &found->value;
}

// The last value of the name decides even when it is not text: a later integer hides an earlier
// string, and the result is empty.
std::string TextOf(const std::vector<Pref>& prefs, const std::string& name) {
  const PrefValue* value = Find(prefs, name);
  return value != nullptr && value->type == PrefValue::Type::Text ? value->text : std::string();
}

struct BlockPlace {
  std::size_t begin = std::string_view::npos;  // its first byte; npos: no block
  std::size_t end = 0;                         // after its last line's end
};

// The lines of `text` with their offsets, each with its line end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  // A last line without LF is visited too, and empty text gives no visit. The visitor returns
  // false to stop early, as FindBlock does at the end marker.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t newline = text.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    if (!visit(text.substr(start, end - start), start)) return;
    start = end;
  }
}

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Marker lines must match exactly apart from their line end, so a block saved with CR LF is still
// found but an indented marker is not. The first begin marker in the text counts.
BlockPlace FindBlock(std::string_view text) {
  BlockPlace place;
  ForEachLine(text, [&](std::string_view line, std::size_t offset) {
    const std::string_view bare = WithoutLineEnd(line);
    if (place.begin == std::string_view::npos) {
      if (bare == kBegin) place.begin = offset;
      return true;
    }
    // Moved on with each line after the begin marker, so it stops behind the end marker, or behind
    // the last line of the text when that marker is missing.
    place.end = offset + line.size();
    return bare != kEnd;
  });
  // When the begin marker is the last line, no later line sets end and it is still 0. A marker at
  // offset 80 is caught here, as 0 < 80. One at offset 0 needs the next check, as 0 < 0 is false.
  if (place.begin != std::string_view::npos && place.end < place.begin) place.end = text.size();
  if (place.begin != std::string_view::npos && place.end == 0) place.end = text.size();
  return place;
}

std::string IdentityPrefix(const std::string& identity) { return "mail.identity." + identity + "."; }

}  // namespace

std::optional<Pref> ParsePrefLine(std::string_view line) {
  PrefReader reader(line);
  // These calls move one reader along the line, so their order is the order of the parts.
  if (!reader.Take("user_pref") || !reader.Take("(")) return std::nullopt;
  std::optional<std::string> name = reader.String();
  if (!name || !reader.Take(",")) return std::nullopt;
  std::optional<PrefValue> value = reader.Value();
  if (!value || !reader.Take(")") || !reader.Take(";") || !reader.AtEnd()) return std::nullopt;
  return Pref{std::move(*name), std::move(*value)};
}

std::vector<PrefLine> ReadPrefLines(std::string_view text) {
  std::vector<PrefLine> lines;
  // The parser sees the line without its end, but the stored length counts it, so cutting offset
  // and length out of the file leaves no blank line behind.
  ForEachLine(text, [&](std::string_view line, std::size_t offset) {
    if (std::optional<Pref> pref = ParsePrefLine(WithoutLineEnd(line)))
      lines.push_back(PrefLine{std::move(*pref), offset, line.size()});
    return true;
  });
  return lines;
}

std::string PrefValueText(const PrefValue& value) {
  switch (value.type) {
    case PrefValue::Type::Boolean:
      return value.boolean ? "true" : "false";
    case PrefValue::Type::Integer:
      return std::to_string(value.integer);
    case PrefValue::Type::Text:
      break;
  }
  std::string quoted = "\"";
  constexpr char kHex[] = "0123456789abcdef";
  for (const char c : value.text) {
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Two digits are needed because String reads exactly two after \x: a tab becomes \x09. The
      // unsigned cast in the test keeps UTF-8 bytes from 0x80 up out of this branch; where char is
      // signed they would be negative and so below 0x20.
      quoted += "\\x";
      quoted += kHex[(c >> 4) & 15];
      quoted += kHex[c & 15];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The name is quoted and escaped like a text value, since ParsePrefLine reads both with the same
// String().
std::string PrefLineText(const Pref& pref) {
  return "user_pref(" + PrefValueText(PrefValue::Of(pref.name)) + ", " + PrefValueText(pref.value) + ");";
}

std::vector<ThunderbirdProfile> ReadProfilesIni(std::string_view text, const std::string& thunderbirdFolder,
                                                char separator) {
  // Sections are gathered completely before a path is resolved, because IsRelative may stand after
  // the Path it applies to.
  struct Section {
    std::string name;
    std::string profileName;
    std::string path;
    bool relative = false;
  };
  std::vector<Section> sections;
  ForEachLine(text, [&](std::string_view line, std::size_t) {
    const std::string bare = Trimmed(line);
    if (bare.empty() || bare.front() == ';' || bare.front() == '#') return true;
    if (bare.front() == '[') {
      const std::size_t close = bare.find(']');
      // In "[Profile0]" the bracket closes at 9, so 8 characters from position 1 give "Profile0".
      // Without a closing bracket the rest of the line is the name.
      sections.emplace_back().name =
          bare.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      return true;
    }
    // The first "=" splits the line, so a path may itself contain one. Lines before the first
    // section belong to nothing and are passed over.
    const std::size_t equals = bare.find('=');
    if (sections.empty() || equals == std::string::npos) return true;
    const std::string key = Trimmed(std::string_view(bare).substr(0, equals));
    const std::string value = Trimmed(std::string_view(bare).substr(equals + 1));
    if (key == "Name") sections.back().profileName = value;
    if (key == "Path") sections.back().path = value;
    if (key == "IsRelative") sections.back().relative = value == "1";
    return true;
  });
  std::vector<ThunderbirdProfile> profiles;
  for (const Section& section : sections) {
    // "Profile" has 7 characters, and all_of is true for an empty range, so without the length
    // test a section named just "Profile" would count as numbered.
    const bool numbered = section.name.size() > 7 && section.name.starts_with("Profile") &&
                          std::all_of(section.name.begin() + 7, section.name.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
    if (!numbered || section.path.empty()) continue;
    std::string folder = section.path;
    if (section.relative) {
      // With a backslash as separator, "Profiles/ab.default" becomes "Profiles\ab.default" before
      // the Thunderbird folder is put in front. An absolute path keeps its separators.
      std::replace(folder.begin(), folder.end(), '/', separator);
      folder = thunderbirdFolder + separator + folder;
    }
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == separator)) folder.pop_back();
    profiles.push_back(ThunderbirdProfile{section.profileName.empty() ? section.name : section.profileName,
                                          std::move(folder)});
  }
  return profiles;
}

std::vector<ThunderbirdProfile> FindThunderbirdProfiles() {
  const std::string folder = platform::ThunderbirdFolder();
  if (folder.empty()) return {};
  std::optional<std::string> ini;
  // A profiles.ini that cannot be read counts as no profiles here, whereas ReadProfilePrefs lets
  // the same exception through to its caller.
  try {
    ini = ReadWholeFile(Join(folder, "profiles.ini"));
  } catch (const std::runtime_error&) {
    return {};
  }
  if (!ini) return {};
  std::vector<ThunderbirdProfile> profiles;
  for (ThunderbirdProfile& profile : ReadProfilesIni(*ini, folder, platform::PathSeparator())) {
    // With an error_code, is_directory returns false instead of throwing, so a folder that cannot
    // be examined drops that one profile and the others remain.
    std::error_code error;
    if (std::filesystem::is_directory(platform::FileSystemPath(profile.folder), error))
      profiles.push_back(std::move(profile));
  }
  return profiles;
}

std::vector<ThunderbirdIdentity> IdentitiesOf(const std::vector<Pref>& prefs) {
  std::vector<ThunderbirdIdentity> identities;
  for (const std::string& account : SplitList(TextOf(prefs, "mail.accountmanager.accounts"))) {
    for (const std::string& key : SplitList(TextOf(prefs, "mail.account." + account + ".identities"))) {
      const std::string email = TextOf(prefs, IdentityPrefix(key) + "useremail");
      // Two accounts may list the same identity; it stays at the place where the first of them
      // named it.
      const bool known =
          std::any_of(identities.begin(), identities.end(),
                      [&](const ThunderbirdIdentity& identity) { return identity.key == key; });
      if (!email.empty() && !known) identities.push_back(ThunderbirdIdentity{key, email});
    }
  }
  return identities;
}

std::vector<Pref> ReadProfilePrefs(const std::string& profileFolder) {
  std::vector<Pref> prefs;
  // The order matters: Find takes the last value of a name, so user.js has to come second to
  // override prefs.js.
  for (const char* name : {"prefs.js", "user.js"}) {
    if (const std::optional<std::string> text = ReadWholeFile(Join(profileFolder, name))) {
      for (PrefLine& line : ReadPrefLines(*text)) prefs.push_back(std::move(line.pref));
    }
  }
  return prefs;
}

bool ThunderbirdRunning(const std::string& profileFolder) { return platform::ProfileInUse(profileFolder); }

std::string PennroveFolder(const std::string& profileFolder) { return Join(profileFolder, kOwnFolder); }

std::vector<Pref> SignaturePrefs(const std::string& profileFolder,
                                 const std::vector<IdentitySignature>& wanted) {
  std::vector<Pref> prefs;
  for (const IdentitySignature& identity : wanted) {
    const std::string prefix = IdentityPrefix(identity.identity);
    const std::string page = identity.signature + ".htm";
    prefs.push_back({prefix + "attach_signature", PrefValue::Of(true)});
    prefs.push_back({prefix + "sig_file", PrefValue::Of(Join(PennroveFolder(profileFolder), page))});
    // This form is joined with "/", while sig_file uses the platform's separator. Both must name
    // the same page, so the folder comes from kOwnFolder in either case.
    prefs.push_back(
        {prefix + "sig_file-rel", PrefValue::Of("[ProfD]" + std::string(kOwnFolder) + "/" + page)});
    prefs.push_back({prefix + "sig_on_reply", PrefValue::Of(identity.replies)});
    prefs.push_back({prefix + "sig_on_fwd", PrefValue::Of(identity.replies)});
    prefs.push_back({prefix + "suppress_signature_separator", PrefValue::Of(true)});
  }
  return prefs;
}

std::string SignatureOfIdentity(const std::vector<Pref>& prefs, const std::string& profileFolder,
                                const std::string& identity) {
  const std::string file = TextOf(prefs, IdentityPrefix(identity) + "sig_file");
  // The separator at the end keeps a folder whose name merely starts with pennrove from matching.
  const std::string folder = PennroveFolder(profileFolder) + platform::PathSeparator();
  const std::size_t length = platform::PrefixLengthIgnoringCase(file, folder);
  // Five characters are the least that can follow the folder: one for the name and four for
  // ".htm". This also keeps the size() - 4 below from wrapping around.
  if (length == std::string::npos || file.size() < length + 5) return {};
  const std::string page = file.substr(length);
  // A further separator means the file lies in a subfolder, which SignaturePrefs does not produce
  // from a plain template name. The ending may differ in case, so "Sales.HTM" gives "Sales".
  if (page.find_first_of("/\\") != std::string::npos ||
      !platform::EqualIgnoringCase(page.substr(page.size() - 4), ".htm"))
    return {};
  return page.substr(0, page.size() - 4);
}

ManagedBlock ReadManagedBlock(std::string_view userJs) {
  ManagedBlock block;
  const BlockPlace place = FindBlock(userJs);
  if (place.begin == std::string_view::npos) return block;
  // The marker lines are visited too, but as comments they parse to no preference and add nothing.
  ForEachLine(userJs.substr(place.begin, place.end - place.begin), [&](std::string_view line, std::size_t) {
    const std::string_view bare = WithoutLineEnd(line);
    if (bare.starts_with(kClear)) {
      if (std::optional<Pref> pref = ParsePrefLine(bare.substr(kClear.size())))
        block.clears.push_back(std::move(*pref));
    } else if (std::optional<Pref> pref = ParsePrefLine(bare)) {
      block.prefs.push_back(std::move(*pref));
    }
    return true;
  });
  return block;
}

std::string WithManagedBlock(std::string_view userJs, const ManagedBlock& block) {
  std::string lines;
  // An empty block leaves `lines` empty, so the code below cuts an existing block out together
  // with its markers, or returns the text as it came.
  if (!block.prefs.empty() || !block.clears.empty()) {
    lines = std::string(kBegin) + "\n";
    for (const Pref& pref : block.prefs) lines += PrefLineText(pref) + "\n";
    for (const Pref& pref : block.clears) lines += std::string(kClear) + PrefLineText(pref) + "\n";
    lines += std::string(kEnd) + "\n";
  }
  const BlockPlace place = FindBlock(userJs);
  if (place.begin != std::string_view::npos) {
    // The new block takes the place of the old one, so its position relative to the user's own
    // lines stays the same.
    return std::string(userJs.substr(0, place.begin)) + lines + std::string(userJs.substr(place.end));
  }
  if (lines.empty()) return std::string(userJs);
  std::string text(userJs);
  // The begin marker must start a line of its own. Joined to an unfinished last line, it would not
  // be found by FindBlock on the next run.
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text + lines;
}

std::vector<Pref> ManagedPrefs(const std::string& profileFolder) {
  const std::optional<std::string> userJs = ReadWholeFile(Join(profileFolder, "user.js"));
  return userJs ? ReadManagedBlock(*userJs).prefs : std::vector<Pref>{};
}

std::vector<PlannedPref> PlanSignaturePrefs(const std::string& profileFolder,
                                            const std::vector<Pref>& wanted) {
  const std::vector<Pref> now = ReadProfilePrefs(profileFolder);
  std::vector<PlannedPref> plan;
  for (const Pref& pref : wanted) {
    const PrefValue* current = Find(now, pref.name);
    // Equality covers the type as well, so an integer 1 where true is wanted counts as Changed.
    plan.push_back({pref, current == nullptr       ? PlannedPref::Change::New
                          : *current == pref.value ? PlannedPref::Change::Unchanged
                                                   : PlannedPref::Change::Changed});
  }
  // Looks at the preferences the block sets and not at its clear notes, so one that already left
  // the block in an earlier run is not reported as Deleted again.
  for (const Pref& pref : ManagedPrefs(profileFolder)) {
    if (Find(wanted, pref.name) == nullptr) plan.push_back({pref, PlannedPref::Change::Deleted});
  }
  return plan;
}

// `running` must reflect the profile's state at the time of the call. If it is false while
// Thunderbird has the profile open, Thunderbird overwrites the cleaned prefs.js when it ends, and
// the block no longer holds notes to repeat the work.
bool SetSignaturePrefs(const std::string& profileFolder, const std::vector<Pref>& wanted, bool running) {
  const std::string userJsPath = Join(profileFolder, "user.js");
  const std::string userJs = ReadWholeFile(userJsPath).value_or(std::string());
  const ManagedBlock old = ReadManagedBlock(userJs);
  ManagedBlock block{wanted, {}};
  std::vector<Pref> leaving;
  // Old clear notes are carried along so that they survive several runs while Thunderbird stays
  // open. A name that is wanted again drops out, or its note would later remove the new value's
  // copy. For a repeated name the first entry stays, with set preferences ahead of notes.
  for (const std::vector<Pref>* list : {&old.prefs, &old.clears}) {
    for (const Pref& pref : *list) {
      if (Find(wanted, pref.name) == nullptr && Find(leaving, pref.name) == nullptr) leaving.push_back(pref);
    }
  }
  bool changed = false;
  if (running) {
    block.clears = leaving;
  } else if (!leaving.empty()) {
    // prefs.js is handled before user.js. If writing it throws, the old block is still in place
    // and the next run finds the same preferences to clear.
    const std::string prefsPath = Join(profileFolder, "prefs.js");
    if (const std::optional<std::string> prefsJs = ReadWholeFile(prefsPath)) {
      std::string kept;
      std::size_t copied = 0;
      for (const PrefLine& line : ReadPrefLines(*prefsJs)) {
        const PrefValue* set = Find(leaving, line.pref.name);
        // A different value means something else has set the preference since, so that line stays.
        if (set == nullptr || !(*set == line.pref.value)) continue;
        // Copies what lies between the last removed line and this one. If lines at 30 to 50 and 90
        // to 120 go, bytes 0 to 30 and 50 to 90 are copied here, and the rest from 120 is added
        // after the loop.
        kept.append(*prefsJs, copied, line.offset - copied);
        copied = line.offset + line.length;
      }
      // Still 0 when no line was removed, because a removed line ends beyond offset 0; prefs.js is
      // then not rewritten.
      if (copied > 0) {
        kept.append(*prefsJs, copied);
        WriteWholeFile(prefsPath, kept);
        changed = true;
      }
    }
  }
  const std::string text = WithManagedBlock(userJs, block);
  // The text can differ even when `wanted` is what the block already set, for instance when clear
  // notes have been dealt with and disappear.
  if (text != userJs) {
    WriteWholeFile(userJsPath, text);
    changed = true;
  }
  return changed;
}

}  // namespace mailclient
