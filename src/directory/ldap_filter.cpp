#include "directory/ldap_filter.h"

#include "text/ascii.h"

bool IsPlainAttributeName(const std::string& name) {
  if (name.empty() || !text::IsAsciiLetter(name.front())) return false;
  for (char c : name) {
    if (!text::IsAsciiLetter(c) && !text::IsAsciiDigit(c) && c != '-') return false;
  }
  return true;
}

bool IsDnAttribute(const std::string& name) { return text::AsciiEqualIgnoringCase(name, "dn"); }

std::string EscapeFilterValue(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (char c : value) {
    switch (c) {
      case '*':
        escaped += "\\2a";
        break;
      case '(':
        escaped += "\\28";
        break;
      case ')':
        escaped += "\\29";
        break;
      case '\\':
        escaped += "\\5c";
        break;
      case '\0':
        escaped += "\\00";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string EqualityFilter(const std::string& attribute, const std::string& value) {
  return "(" + attribute + "=" + EscapeFilterValue(value) + ")";
}

std::string AnyEqualFilter(const std::vector<std::pair<std::string, std::string>>& terms) {
  std::string filter;
  for (const auto& [attribute, value] : terms) filter += EqualityFilter(attribute, value);
  return terms.size() == 1 ? filter : "(|" + filter + ")";
}

std::string InChainMemberFilter(const std::string& groupDn) {
  return "(memberOf:1.2.840.113556.1.4.1941:=" + EscapeFilterValue(groupDn) + ")";
}
