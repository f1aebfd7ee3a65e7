// The registry work of one update run against a POSIX registry store holding 1,000
// and 40,000 keys: the mail client's version, the default signature of the accounts
// of a profile, and the common settings, each through a fresh accessor as a run makes
// it. Target: run time growing at most linearly with the number of keys (the store is
// parsed once per run into an index by key and written once per change); the
// "per_key" counter (time per run divided by the keys) should not rise from 1,000 to
// 40,000 keys beyond noise.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "mailclient/mail_settings.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

const std::string kProfile =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
    "Subsystem\\Profiles\\"
    "OUTLOOK\\9375CFF0413111d3B88A00104B2A6676\\";

// A store of `keys` keys: the profile's two accounts and the mail settings, and many
// other programs' keys with a few values each, in the order an export lists them.
std::string UserStore(int keys) {
  std::string text = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (int i = 0; i < keys - 3; ++i) {
    text += "[HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i % 97) + "\\Product" +
            std::to_string(i) +
            "\\Settings]\r\n\"Path\"=\"C:\\\\Program Files\\\\Product\"\r\n\"Count\"=dword:0000002a\r\n"
            "\"Blob\"=hex:61,00,63,00,6d,00,65,00,00,00\r\n\r\n";
  }
  text += "[" + kProfile + "00000001]\r\n\"MAPI Provider\"=dword:00000005\r\n\r\n";
  text += "[" + kProfile + "00000002]\r\n\"Email\"=\"jdoe@corp.example\"\r\n\r\n";
  text +=
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Common\\MailSettings]\r\n"
      "\"NewSignature\"=\"acme\"\r\n\r\n";
  return text;
}

void BM_RegistryWorkOfOneRun(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  TempDir dir;
  setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
  WriteFile(dir.path() / "pennrove" / "registry" / "HKEY_CLASSES_ROOT.reg",
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
            "@=\"Outlook.Application.16\"\r\n");
  WriteFile(dir.path() / "pennrove" / "registry" / "HKEY_CURRENT_USER.reg", UserStore(keys));
  for (auto _ : state) {
    platform::Registry registry;
    const std::string version = mailclient::ReadVersion(registry);
    registry.SetRoot(platform::RegistryRoot::CurrentUser);
    mailclient::WriteAccountDefaults(registry, version, "OUTLOOK", "acme", true);
    mailclient::WriteCommonSettings(registry, version, "acme", true, true);
  }
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  unsetenv("XDG_DATA_HOME");
}
BENCHMARK(BM_RegistryWorkOfOneRun)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
