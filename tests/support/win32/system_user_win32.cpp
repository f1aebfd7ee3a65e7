/*
 * Returns the Windows login name as UTF-8, or an empty string on failure.
 */
#include <windows.h>

#include "platform/win32/wide_text.h"
#include "support/system_user.h"

std::string SystemUserName() {
  wchar_t name[257] = {};
  // GetUserNameW takes the size in characters, not bytes.
  DWORD size = sizeof name / sizeof name[0];
  return GetUserNameW(name, &size) ? platform::win32::Utf8(name) : "";
}
