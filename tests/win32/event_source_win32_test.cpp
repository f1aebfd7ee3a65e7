// The message table of pennrove.exe, which the Event Viewer reads once the installer
// registers the program as the message file of the source Pennrove. Wine keeps no
// entry that could be read back, so this reads the table the way the Event Viewer
// does: each event identifier's message with the entry's text as its one insertion.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EventSource, MessageTableShowsEachEntryTextAsItIs) {
  const HMODULE program =
      LoadLibraryExW(L"" PENNROVE_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr) << GetLastError();
  // Text beyond the code page, a percent sign and a line break come back unchanged.
  const std::wstring text =
      L"Could not find template file: \\\\srv\\\u0141\u00f3d\u017a\\acme.htm 100%\r\nnext";
  for (DWORD identifier = 1; identifier <= 5; ++identifier) {
    const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(text.c_str())};
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_ARGUMENT_ARRAY, program,
        identifier, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&message), 0,
        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
    ASSERT_NE(length, 0u) << "event " << identifier << ": error " << GetLastError();
    EXPECT_EQ(std::wstring(message, length), text) << "event " << identifier;
    LocalFree(message);
  }
  FreeLibrary(program);
}

}  // namespace
