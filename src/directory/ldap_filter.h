// The pieces of an LDAP search that come from outside the program: attribute names
// (from placeholders and the "SEARCH" switch) and the user name. Names are checked,
// values are escaped, so that no outside text can change the shape of a filter.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Whether `name` is a plain attribute name: an ASCII letter followed by ASCII letters,
// digits and hyphens only.
bool IsPlainAttributeName(const std::string& name);

// Whether `name` is "dn", in any letter case: the entry's name, not one of its attributes.
bool IsDnAttribute(const std::string& name);

// `value` (UTF-8) with the characters that have a meaning in a filter written as
// backslash and two hex digits: "*" \2a, "(" \28, ")" \29, "\" \5c, NUL \00.
std::string EscapeFilterValue(const std::string& value);

// "(" + attribute + "=" + escaped value + ")". `attribute` must be a plain name.
std::string EqualityFilter(const std::string& attribute, const std::string& value);

// The filter for entries whose attribute equals the value, for any of `terms`
// (attribute, value; each attribute a plain name): "(|" + each EqualityFilter + ")", or
// the one EqualityFilter alone.
std::string AnyEqualFilter(const std::vector<std::pair<std::string, std::string>>& terms);

// The filter for the entries that are members of the group `groupDn` through any chain
// of groups, by Active Directory's in-chain matching rule: "(memberOf:1.2.840.113556.1.4.1941:="
// + escaped DN + ")".
std::string InChainMemberFilter(const std::string& groupDn);
