#include "main/run_policy.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "signature/defaults_file.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

struct Setting {
  const char* name;
  bool text;  // text, or on and off
};

constexpr std::array<Setting, 9> kSettings = {{
    {"PATH", true},
    {"RULES", true},
    {"DOMAIN", true},
    {"SEARCH", true},
    {"PROFILE", true},
    {"APPLY", false},
    {"REPLY", false},
    {"FORCE", false},
    {"NOCLOSE", false},
}};

const Setting* KnownSetting(const std::string& name) {
  for (const Setting& setting : kSettings) {
    if (text::AsciiEqualIgnoringCase(name, setting.name)) return &setting;
  }
  return nullptr;
}

bool Holds(const PolicyValues& place, const std::string& name) {
  return std::any_of(place.values.begin(), place.values.end(),
                     [&](const PolicyValue& value) { return value.name == name; });
}

// Adds the value `name` of `place`, read as `text` or as `number` (neither: of another
// type); `where` names it in a warning.
void Add(PolicyValues& place, const std::string& name, const std::optional<std::string>& text,
         const std::optional<std::int32_t>& number, const std::string& where) {
  const Setting* setting = KnownSetting(name);
  if (setting == nullptr) {
    place.warnings.push_back("Unknown policy value " + name + " in " + where + " is ignored");
    return;
  }
  if (Holds(place, setting->name)) return;
  PolicyValue value{setting->name, {}, false};
  if (setting->text && text) {
    value.text = *text;
  } else if (!setting->text && number && (*number == 0 || *number == 1)) {
    value.on = *number == 1;
  } else {
    place.warnings.push_back("Policy value " + name + " in " + where + " is ignored: it must be " +
                             (setting->text ? "text" : "0 or 1"));
    return;
  }
  place.values.push_back(std::move(value));
}

// The first place's value of the setting `name`, with that place as `source`.
const PolicyValue* Find(const std::vector<PolicyValues>& places, const char* name, SettingSource& source) {
  for (const PolicyValues& place : places) {
    for (const PolicyValue& value : place.values) {
      if (value.name == name) {
        source = place.source;
        return &value;
      }
    }
  }
  return nullptr;
}

void TakeText(const std::vector<PolicyValues>& places, const char* name, std::optional<std::string>& option,
              RunOptions& options) {
  SettingSource source;
  if (option) return;
  if (const PolicyValue* value = Find(places, name, source)) {
    option = value->text;
    options.fromPolicy[name] = source;
  }
}

void TakeSwitch(const std::vector<PolicyValues>& places, const char* name, bool& option,
                RunOptions& options) {
  SettingSource source;
  if (option) return;
  if (const PolicyValue* value = Find(places, name, source)) {
    option = value->on;
    options.fromPolicy[name] = source;
  }
}

// The template: the first place that names a path or a rules file gives it, its rules
// file before its path.
void TakeTemplate(const std::vector<PolicyValues>& places, RunOptions& options) {
  if (options.path || options.mode == RunMode::Rules) return;
  for (const PolicyValues& place : places) {
    for (const char* name : {"RULES", "PATH"}) {
      const auto found = std::find_if(place.values.begin(), place.values.end(),
                                      [&](const PolicyValue& value) { return value.name == name; });
      if (found == place.values.end()) continue;
      if (name == std::string_view("RULES")) {
        options.mode = RunMode::Rules;
        options.modeValue = found->text;
      } else {
        options.path = found->text;
      }
      options.fromPolicy[name] = place.source;
      return;
    }
  }
}

}  // namespace

PolicyValues ReadRegistryPolicy(platform::Registry& registry, platform::RegistryRoot root,
                                const std::string& path) {
  PolicyValues place;
  place.source =
      root == platform::RegistryRoot::LocalMachine ? SettingSource::MachinePolicy : SettingSource::UserPolicy;
  const std::unique_ptr<platform::RegistryKey> key = registry.Open(root, path);
  if (!key) return place;
  std::vector<std::string> names = key->ValueNames();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string where = key->Name();
    switch (key->ValueType(name)) {
      case platform::RegistryValueType::Text:
        Add(place, name, key->ReadString(name), std::nullopt, where);
        break;
      case platform::RegistryValueType::Integer:
        Add(place, name, std::nullopt, key->ReadInteger(name), where);
        break;
      default:
        Add(place, name, std::nullopt, std::nullopt, where);
        break;
    }
  }
  return place;
}

PolicyValues ReadPolicyFile(const std::string& path) {
  PolicyValues place;
  std::optional<std::u16string> text;
  try {
    text = ReadProfileText(path);
  } catch (const std::runtime_error& refused) {
    place.warnings.push_back(std::string("The policy file is ignored: ") + refused.what());
    return place;
  }
  if (!text) return place;
  std::size_t start = 0;
  for (int number = 1; start <= text->size(); ++number) {
    std::size_t end = text->find(u'\n', start);
    if (end == std::u16string::npos) end = text->size();
    const std::u16string_view line = TrimProfileBlanks(std::u16string_view(*text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == u';' || line.front() == u'#' || line.front() == u'[') continue;
    const std::string where = path + ", line " + std::to_string(number);
    const std::size_t equals = line.find(u'=');
    const std::string name =
        text::EncodeUtf8(std::u16string(TrimProfileBlanks(line.substr(0, equals))), U'\xFFFD');
    if (equals == std::u16string_view::npos) {
      place.warnings.push_back("Policy line " + name + " in " + where + " is ignored: it must be NAME=value");
      continue;
    }
    const std::string value = text::EncodeUtf8(
        std::u16string(UnquotedProfileValue(TrimProfileBlanks(line.substr(equals + 1)))), U'\xFFFD');
    // A file has no types: an on-and-off setting is the text 0 or 1.
    const Setting* setting = KnownSetting(name);
    if (setting != nullptr && !setting->text && (value == "0" || value == "1")) {
      Add(place, name, std::nullopt, value == "1" ? 1 : 0, where);
    } else {
      Add(place, name, value, std::nullopt, where);
    }
  }
  return place;
}

void ApplyPolicy(const std::vector<PolicyValues>& places, RunOptions& options) {
  if (options.mode == RunMode::Extract) return;
  TakeText(places, "PROFILE", options.profile, options);
  if (options.mode == RunMode::Remove) return;
  TakeTemplate(places, options);
  TakeText(places, "DOMAIN", options.domain, options);
  TakeText(places, "SEARCH", options.searchAttribute, options);
  TakeSwitch(places, "APPLY", options.apply, options);
  TakeSwitch(places, "REPLY", options.reply, options);
  TakeSwitch(places, "FORCE", options.force, options);
  TakeSwitch(places, "NOCLOSE", options.noClose, options);
}
