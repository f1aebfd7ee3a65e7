// Thunderbird's side of the mail client settings: its profiles (profiles.ini), the
// identities of each profile and the preferences that give an identity a signature.
//
// Thunderbird keeps its preferences in the profile's prefs.js, which it rewrites
// whole when it ends, so an edit made while it runs is lost. It reads the profile's
// user.js at every start, and the values there win and land in prefs.js too. pennrove
// therefore writes the signature preferences as a block of user.js that it owns
// (between two marker lines, rewritten whole, the rest of the file kept byte for byte),
// and when a preference leaves the block it also clears the copy Thunderbird made in
// prefs.js, but only while Thunderbird is not running and only where the copy still
// holds the value pennrove set; while it runs, the block keeps a note of what is left
// to clear for a later run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailclient {

// A preference's value in one of the literal forms prefs.js and user.js hold.
struct PrefValue {
  enum class Type { Text, Boolean, Integer };
  Type type = Type::Text;
  std::string text;  // Text: UTF-8
  bool boolean = false;
  std::int64_t integer = 0;

  static PrefValue Of(std::string text) { return {Type::Text, std::move(text), false, 0}; }
  static PrefValue Of(const char* text) { return Of(std::string(text)); }
  static PrefValue Of(bool boolean) { return {Type::Boolean, {}, boolean, 0}; }
  bool operator==(const PrefValue&) const = default;
};

struct Pref {
  std::string name;
  PrefValue value;
  bool operator==(const Pref&) const = default;
};

// One line `user_pref("name", value);`: blanks may stand between the parts and a
// "//" comment after them; the name is a string literal; the value a string literal
// (double or single quotes; escapes \\ \" \' \n \r \t \xHH \uHHHH, surrogate pairs
// joined), true, false or a decimal integer of 32 bits with an optional sign. Anything
// else, or a string that is not valid UTF-8 once unescaped, is no preference line.
std::optional<Pref> ParsePrefLine(std::string_view line);

// A preference line of a file: the preference and the bytes of its line, line end
// included.
struct PrefLine {
  Pref pref;
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Every preference line of the text of prefs.js or user.js, in order (lines end at
// LF; a CR before it is part of the line end).
std::vector<PrefLine> ReadPrefLines(std::string_view text);

// The value as a preference line writes it: "text" with \, ", CR, LF and other control
// characters escaped, true or false, or the integer.
std::string PrefValueText(const PrefValue& value);
// `user_pref("name", value);` without a line end; ParsePrefLine reads it back.
std::string PrefLineText(const Pref& pref);

// One profile of profiles.ini.
struct ThunderbirdProfile {
  std::string name;    // its Name, or the section's name without one
  std::string folder;  // absolute, in the platform's form, without a trailing separator
};

// The profiles of the text of profiles.ini, each [ProfileN] section with a Path, in the
// file's order; a Path is relative to `thunderbirdFolder` when IsRelative=1 (its "/"
// becoming `separator`), else absolute. Blanks around names and values are dropped;
// lines starting with ";" or "#" are comments.
std::vector<ThunderbirdProfile> ReadProfilesIni(std::string_view text, const std::string& thunderbirdFolder,
                                                char separator);

// The profiles of the user's Thunderbird (platform::ThunderbirdFolder) whose folders
// exist; none when it has no readable profiles.ini.
std::vector<ThunderbirdProfile> FindThunderbirdProfiles();

// One identity of a profile: its key (the <id> of mail.identity.<id>.*) and its
// address.
struct ThunderbirdIdentity {
  std::string key;
  std::string email;
  bool operator==(const ThunderbirdIdentity&) const = default;
};

// The identities of the accounts (mail.accountmanager.accounts, each account's
// mail.account.<account>.identities) that have an address (mail.identity.<id>.useremail),
// each once, in order, read from `prefs` (the preferences of prefs.js, then of
// user.js, the later value winning).
std::vector<ThunderbirdIdentity> IdentitiesOf(const std::vector<Pref>& prefs);

// The preferences of the profile in `profileFolder` as Thunderbird starts with them:
// those of prefs.js, then those of user.js (missing files hold none). Throws
// std::runtime_error ("Could not read <path>: <reason>") on a file that exists but
// cannot be read.
std::vector<Pref> ReadProfilePrefs(const std::string& profileFolder);

// Whether Thunderbird runs with the profile open (platform::ProfileInUse).
bool ThunderbirdRunning(const std::string& profileFolder);

// The folder of pennrove's own files inside a profile: <profile>/pennrove, without a
// trailing separator.
std::string PennroveFolder(const std::string& profileFolder);

// The signature one identity takes: the deployed page <profile>/pennrove/<name>.htm, for
// new messages and, with `replies`, for replies and forwards too.
struct IdentitySignature {
  std::string identity;   // the identity's key
  std::string signature;  // the template name
  bool replies = false;
};

// The preferences that give each identity its signature, in order: attach_signature
// true, sig_file (the page's absolute path) and sig_file-rel ("[ProfD]pennrove/<name>.htm",
// which Thunderbird reads before sig_file), sig_on_reply and sig_on_fwd (`replies`), and
// suppress_signature_separator true (the page is shown as designed, without "-- " above).
std::vector<Pref> SignaturePrefs(const std::string& profileFolder,
                                 const std::vector<IdentitySignature>& wanted);

// The template name of the page that the sig_file of `identity` names in `prefs`
// (<profile>/pennrove/<name>.htm), empty when it names none of pennrove's.
std::string SignatureOfIdentity(const std::vector<Pref>& prefs, const std::string& profileFolder,
                                const std::string& identity);

// pennrove's block of user.js: the preferences it sets, and those it set before whose
// copies in prefs.js wait to be cleared.
struct ManagedBlock {
  std::vector<Pref> prefs;
  std::vector<Pref> clears;
  bool operator==(const ManagedBlock&) const = default;
};

// The block of the text of user.js (empty when there is none): the lines from the
// begin marker to the end marker (or the text's end).
ManagedBlock ReadManagedBlock(std::string_view userJs);

// `userJs` with its block replaced by `block` (added at the end when there was none,
// removed, marker lines too, when `block` is empty); every other byte as it was.
std::string WithManagedBlock(std::string_view userJs, const ManagedBlock& block);

// One preference as a run leaves it, and how that compares with the value Thunderbird
// starts with now.
struct PlannedPref {
  enum class Change { New, Changed, Unchanged, Deleted };
  Pref pref;  // Deleted: the value pennrove set, which goes
  Change change = Change::New;
};

// What SetSignaturePrefs(profileFolder, wanted, ...) would leave: every preference of
// `wanted`, then those of the block that go. Reads only.
std::vector<PlannedPref> PlanSignaturePrefs(const std::string& profileFolder,
                                            const std::vector<Pref>& wanted);

// Makes pennrove's block of the profile's user.js hold `wanted`, writing user.js only
// when its text changes. The preferences that leave the block (and those it notes to
// clear) are cleared from prefs.js where it holds them with the value pennrove set,
// unless `running`; while Thunderbird runs prefs.js is never touched and the block notes
// them instead. Returns whether a file changed. Throws std::runtime_error ("Could not
// write <path>: <reason>", ...).
bool SetSignaturePrefs(const std::string& profileFolder, const std::vector<Pref>& wanted, bool running);

// The preferences of pennrove's block now, the profile's user.js read.
std::vector<Pref> ManagedPrefs(const std::string& profileFolder);

}  // namespace mailclient
