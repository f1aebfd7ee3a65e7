// The published folder: every user's signatures rendered centrally, for review, for web
// clients and for mobile. Each user has a folder named by the user's address in lower
// case, holding the signature files as a logon deploys them, a self-contained web form
// of each (<name>.web.htm) and signatures.json; index.json at the top lists them all.
// The Outlook add-in reads <base>/<percent-encoded address>/signatures.json and the web
// form it names, so these names and fields are a contract with it.
//
// Addresses and names come from the directory: outside input. A folder name is made
// from an address only when it cannot leave the published folder or be refused by
// either system; the JSON escapes every value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The files every user folder holds, and those at the top of the published folder.
inline constexpr const char* kSignaturesIndexName = "signatures.json";
inline constexpr const char* kPublishedIndexName = "index.json";
inline constexpr const char* kGalleryPageName = "index.html";

// `address` with its letters in lower case: ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic capitals, as a browser's toLowerCase gives them; other characters as
// they are.
std::string LowerCaseAddress(std::string_view address);

// The folder name of the user whose address is `address`: LowerCaseAddress(address),
// when that is valid UTF-8 holding one "@" with text on both sides, at most 255 bytes,
// with no character below 32 or 127 and none of \ / : * ? " < > |, not ending in "."
// or a blank, not beginning with "." (which keeps the program's own ".pennrove-"
// entries apart), and whose part before its first "." is no device name of Windows
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9). Nothing otherwise.
std::optional<std::string> UserFolderName(std::string_view address);

// `text` as encodeURIComponent writes it: ASCII letters, digits and -_.!~*'() as they
// are, every other byte as %XX.
std::string PercentEncoded(std::string_view text);

// `text` (UTF-8) as a JSON string with its quotes: ", \ and characters below 32
// escaped, and <, > and & as \u003c, \u003e, \u0026, so that the text is safe inside
// an HTML script element too.
std::string JsonString(std::string_view text);

// The web form's file name of the signature `name`.
std::string WebFormName(const std::string& name);

// One user's signatures.json: {"address": ..., "signatures": [{"name": ..., "web":
// ...}, ...], "defaults": {"new": <name or null>, "reply": <name or null>}}.
struct PublishedSignatures {
  std::string address;
  std::vector<std::string> names;  // in the order the run deploys them
  std::string newDefault;          // empty: none
  std::string replyDefault;        // empty: none
};
std::string SignaturesJson(const PublishedSignatures& signatures);

// One user's line of index.json.
struct PublishedUser {
  std::string address;  // as the user folder names it
  std::string name;     // displayName
  std::string login;
  std::vector<std::string> signatures;
  std::string defaultSignature;  // for new messages; empty: none
};

// index.json: {"version": 1, "users": [...]}, the users sorted by address (byte order).
std::string IndexJson(std::vector<PublishedUser> users);

// The web form of a signature page: `page` (its text, UTF-8) with every picture a
// relative src names replaced by what `picture` gives for the URL (a data: URI, or an
// absolute URL), and a declared character set other than UTF-8 made UTF-8.
std::string WebForm(std::string_view page, const std::function<std::string(std::string_view url)>& picture);

// A data: URI of the picture `bytes`, typed by the file name's extension (.png, .gif,
// .jpg or .jpeg; other extensions: application/octet-stream).
std::string PictureDataUri(std::string_view fileName, std::string_view bytes);

// The relative URL `url` (percent-escaped, "/" between folders) as a path relative to
// the page's folder, with `separator`; nothing when it leaves that folder (a ".." or
// an empty part) or holds an escape that is no byte.
std::optional<std::string> RelativePicturePath(std::string_view url, char separator);
