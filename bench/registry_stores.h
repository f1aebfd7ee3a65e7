// Registry store files (the POSIX build's .reg text) that the benchmarks seed: Outlook 16
// as the installed version, and a profile with any number of mail accounts.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
inline const std::string kVersion16 =
    kHeader + "[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n@=\"Outlook.Application.16\"\r\n";
inline const std::string kOfficeProfile =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Outlook\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\";

// The current user's store of a profile with `accounts` Outlook 16 mail accounts.
inline std::string AccountsStore(int accounts) {
  std::string text = kHeader;
  text +=
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Outlook]\r\n\"DefaultProfile\"="
      "\"OUTLOOK\"\r\n\r\n";
  char number[16];
  for (int i = 1; i <= accounts; ++i) {
    std::snprintf(number, sizeof number, "%08x", i);
    text += "[" + kOfficeProfile + number + "]\r\n\"Account Name\"=\"user" + std::to_string(i) +
            "@corp.example\"\r\n\"Email\"=\"user" + std::to_string(i) + "@corp.example\"\r\n\r\n";
  }
  return text;
}

}  // namespace bench
