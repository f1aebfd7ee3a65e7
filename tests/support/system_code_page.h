// The system code page that platform::ToUtf16 and ToEightBit convert from and to, as
// the test run sets it up. POSIX: UTF-8. Windows: the ANSI code page of the locale Wine
// runs in, which scripts/test-windows.sh sets to en_US.UTF-8, the Western code page
// 1252.
#pragma once

#include <string>
#include <vector>

// Text beyond ASCII that the system code page holds, with its 8-bit form.
struct CodePageText {
  std::string eightBit;
  std::u16string text;
};

// A few such texts. Throws std::runtime_error when the Windows tests run in another
// code page than 1252.
std::vector<CodePageText> SystemCodePageSamples();
