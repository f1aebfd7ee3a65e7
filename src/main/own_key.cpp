#include "main/own_key.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/letter_case.h"

namespace {

constexpr const char* kOwnKeyNames[] = {"Software", "Tamsworth", "Pennrove"};

// The machines, each followed by "*", a character no computer or host name holds.
constexpr const char* kNoMailClientValue = "Machines Without Mail Client";
constexpr char kSeparator = '*';

std::string OwnKeyPath(const std::string& subkey) {
  return subkey.empty() ? std::string(kOwnKey) : kOwnKey + ("\\" + subkey);
}

std::vector<std::string> NoMailClientMachines(platform::Registry& registry) {
  std::vector<std::string> machines;
  const auto key = OpenOwnKey(registry);
  if (!key || key->ValueType(kNoMailClientValue) != platform::RegistryValueType::Text) return machines;
  const std::string text = key->ReadString(kNoMailClientValue);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kSeparator, start)) != std::string::npos; start = end + 1) {
    if (end > start) machines.push_back(text.substr(start, end - start));
  }
  return machines;
}

}  // namespace

std::unique_ptr<platform::RegistryKey> OpenOwnKey(platform::Registry& registry, const std::string& subkey) {
  return registry.Open(platform::RegistryRoot::CurrentUser, OwnKeyPath(subkey));
}

std::unique_ptr<platform::RegistryKey> MakeOwnKey(platform::Registry& registry, const std::string& subkey) {
  auto key = OpenOwnKey(registry, subkey);
  if (!key) {
    key = registry.Open(platform::RegistryRoot::CurrentUser, "");
    for (const char* name : kOwnKeyNames) {
      if (key) key = key->CreateSubKey(name);
    }
    if (key && !subkey.empty()) key = key->CreateSubKey(subkey);
  }
  if (!key)
    throw std::runtime_error("Could not open the registry key HKEY_CURRENT_USER" + OwnKeyPath(subkey));
  return key;
}

bool NoMailClientSaid(platform::Registry& registry, const std::string& machine) {
  const std::vector<std::string> machines = NoMailClientMachines(registry);
  return std::any_of(machines.begin(), machines.end(),
                     [&](const std::string& said) { return platform::EqualIgnoringCase(said, machine); });
}

void NoteNoMailClient(platform::Registry& registry, const std::string& machine, bool said) {
  const std::vector<std::string> before = NoMailClientMachines(registry);
  std::vector<std::string> after = before;
  const auto here = [&](const std::string& name) { return platform::EqualIgnoringCase(name, machine); };
  if (said && std::none_of(after.begin(), after.end(), here)) after.push_back(machine);
  if (!said) std::erase_if(after, here);
  if (after.size() > kNoMailClientMachines)
    after.erase(after.begin(), after.end() - static_cast<std::ptrdiff_t>(kNoMailClientMachines));
  if (after == before) return;
  const auto key = after.empty() ? OpenOwnKey(registry) : MakeOwnKey(registry);
  if (!key) return;
  if (after.empty()) {
    key->DeleteValue(kNoMailClientValue);
    return;
  }
  std::string text;
  for (const std::string& name : after) text += name + kSeparator;
  key->WriteString(kNoMailClientValue, text);
}
