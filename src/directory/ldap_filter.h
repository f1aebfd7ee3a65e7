// The pieces of an LDAP search that come from outside the program: attribute names
// (from placeholders and the "SEARCH" switch) and the user name. Names are checked,
// values are escaped, so that no outside text can change the shape of a filter.
#pragma once

#include <string>

// Whether `name` is a plain attribute name: an ASCII letter followed by ASCII letters,
// digits and hyphens only.
bool IsPlainAttributeName(const std::string& name);

// `value` (UTF-8) with the characters that have a meaning in a filter written as
// backslash and two hex digits: "*" \2a, "(" \28, ")" \29, "\" \5c, NUL \00.
std::string EscapeFilterValue(const std::string& value);

// "(" + attribute + "=" + escaped value + ")". `attribute` must be a plain name.
std::string EqualityFilter(const std::string& attribute, const std::string& value);

// The filter for the groups whose "member" holds the entry `dn` (UTF-8) through any
// chain of groups, by Active Directory's in-chain matching rule: "(member:" +
// "1.2.840.113556.1.4.1941:=" + escaped dn + ")".
std::string InChainMemberFilter(const std::string& dn);
