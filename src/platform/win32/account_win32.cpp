// Who the program runs as: the thread's user name, and the domain of the process
// token's user as the local computer's account lookup reports it.
#include <windows.h>
#define SECURITY_WIN32
#include <sddl.h>
#include <security.h>

#include <stdexcept>

#include "platform/account.h"
#include "platform/win32/owned_win32.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {

std::string UserName() {
  wchar_t buffer[128] = {};
  DWORD size = sizeof buffer / sizeof buffer[0];
  if (!GetUserNameW(buffer, &size)) return {};
  return win32::Utf8(buffer);
}

std::string UserPrincipalName() {
  wchar_t buffer[1024] = {};
  ULONG size = sizeof buffer / sizeof buffer[0];
  if (GetUserNameExW(NameUserPrincipal, buffer, &size)) return win32::Utf8(std::wstring_view(buffer, size));
  const std::string user = UserName();
  const std::string domain = LogonDomainName();
  return user.empty() || domain.empty() ? std::string() : user + "@" + domain;
}

std::string LogonDomainName() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
  const win32::OwnedHandle token(opened);
  alignas(TOKEN_USER) unsigned char information[1000];
  DWORD returned = 0;
  if (!GetTokenInformation(token.get(), TokenUser, information, sizeof information, &returned)) {
    throw std::runtime_error("cannot read the user of the process token: " +
                             win32::ErrorText(GetLastError()));
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(information);
  wchar_t account[257] = {};
  wchar_t domain[257] = {};
  DWORD accountSize = sizeof account / sizeof account[0];
  DWORD domainSize = sizeof domain / sizeof domain[0];
  SID_NAME_USE use{};
  if (!LookupAccountSidW(nullptr, user->User.Sid, account, &accountSize, domain, &domainSize, &use))
    return {};
  return win32::Utf8(domain);
}

bool RunsAsServiceAccount() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const win32::OwnedHandle token(opened);
  alignas(TOKEN_USER) unsigned char information[1000];
  DWORD returned = 0;
  if (!GetTokenInformation(token.get(), TokenUser, information, sizeof information, &returned)) return false;
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(information)->User.Sid, &text))
    return false;
  const std::string sid = win32::Utf8(text);
  LocalFree(text);
  return IsServiceAccountSid(sid);
}

}  // namespace platform
