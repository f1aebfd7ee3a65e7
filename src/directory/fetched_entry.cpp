#include "directory/fetched_entry.h"

#include "directory/directory.h"
#include "directory/ldap_filter.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

// A directory value when it is text; the empty text for binary values such as photos.
std::string TextValue(const std::string& bytes) { return text::DecodeUtf8(bytes) ? bytes : std::string(); }

}  // namespace

FetchedEntry::FetchedEntry(platform::LdapEntry entry, const std::vector<std::string>& asked)
    : entry_(std::move(entry)) {
  for (const std::string& name : asked) asked_.insert(text::AsciiLowerCase(name));
}

std::string FetchedEntry::Attribute(const std::string& attribute) const {
  const std::string name = attribute.empty() ? "dn" : attribute;
  if (!IsPlainAttributeName(name)) return {};
  if (IsDnAttribute(name)) return TextValue(entry_.dn);
  if (!asked_.count(text::AsciiLowerCase(name))) return {};
  for (const platform::LdapAttribute& found : entry_.attributes) {
    if (!text::AsciiEqualIgnoringCase(found.name, name)) continue;
    if (found.values.size() != 1 || found.values.front().size() > kMaxDirectoryValueBytes) return {};
    return TextValue(found.values.front());
  }
  return {};
}

std::string FetchedEntry::BinaryAttribute(const std::string& attribute) const {
  if (!IsPlainAttributeName(attribute) || IsDnAttribute(attribute)) return {};
  if (!asked_.count(text::AsciiLowerCase(attribute))) return {};
  for (const platform::LdapAttribute& found : entry_.attributes) {
    if (text::AsciiEqualIgnoringCase(found.name, attribute) && !found.values.empty())
      return found.values.front();
  }
  return {};
}

std::vector<std::string> FetchedEntry::Values(const std::string& attribute) const {
  std::vector<std::string> values;
  if (!IsPlainAttributeName(attribute) || !asked_.count(text::AsciiLowerCase(attribute))) return values;
  for (const platform::LdapAttribute& found : entry_.attributes) {
    if (!text::AsciiEqualIgnoringCase(found.name, attribute)) continue;
    for (const std::string& value : found.values) {
      if (value.size() <= kMaxDirectoryValueBytes && text::DecodeUtf8(value)) values.push_back(value);
    }
  }
  return values;
}

std::vector<std::string> FetchedEntry::OversizedAttributes() const {
  std::vector<std::string> names;
  for (const platform::LdapAttribute& found : entry_.attributes) {
    if (found.values.size() == 1 && found.values.front().size() > kMaxDirectoryValueBytes &&
        asked_.count(text::AsciiLowerCase(found.name)) && text::DecodeUtf8(found.values.front())) {
      names.push_back(found.name);
    }
  }
  return names;
}
