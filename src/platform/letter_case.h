// Letter case of every script, for names that compare as Windows compares file names:
// without regard to the case of any letter, so "podpis łÓdź" names "Podpis Łódź".
// (ascii.h folds only a to z, for names that are ASCII by definition.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The upper-case form of the character `c` when it has one of a single character whose
// lower-case form is `c` again, else `c` itself: "ß" stays "ß" (its capital is two
// letters), and "ſ", "ς" and "ı" stay (their capitals belong to "s", "σ" and "i"), as
// Windows compares names. The same in every language: "i" is always "I".
// Characters above U+FFFF stay as they are, as in Windows file names, whose case
// table holds the 16-bit characters only. Windows: LCMapStringEx with the invariant
// locale and LCMAP_UPPERCASE. POSIX: the simple upper-case mappings of Unicode, from a
// table of the program's own, for every script (Latin, Greek, Cyrillic, Armenian,
// Georgian, ...). Never fails.
char32_t UpperCaseLetter(char32_t c);

// The number of bytes at the start of the UTF-8 `text` that spell `prefix` character
// by character, letter case aside (UpperCaseLetter); npos when `text` does not begin
// with `prefix`. The count can differ from prefix.size(): "Ⱥ" (2 bytes) matches "ⱥ" (3).
// A byte that starts no well-formed UTF-8 sequence stands for itself and matches only
// the same byte.
std::size_t PrefixLengthIgnoringCase(std::string_view text, std::string_view prefix);

// Whether the UTF-8 texts `a` and `b` are the same, letter case aside.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The UTF-8 `text` with each character in its UpperCaseLetter form, and each byte that
// starts no well-formed UTF-8 sequence as it is: two texts are EqualIgnoringCase
// exactly when their folded forms are the same bytes, so that folded names can key a
// set and each lookup costs one hash rather than a comparison with every name.
std::string FoldedCase(std::string_view text);

// Whether the UTF-8 text `name` matches `pattern` as Windows matches file names against
// a wildcard pattern (the file operations' sources, the rules file's account patterns):
// "*" stands for any run of characters (none too), "?" for exactly one, and every other
// character for itself, letter case aside (UpperCaseLetter). Characters are counted in
// UTF-16 units, as Windows counts them, so "?" takes one character up to U+FFFF and
// "??" one above it; a byte that starts no well-formed UTF-8 sequence matches only the
// same byte. ("*.*" is no special case here: it asks for a dot.)
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace platform
