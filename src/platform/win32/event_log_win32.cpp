// The Windows event log: the source is registered on the first report and
// deregistered with the writer. A refused entry is returned as its reason, never
// thrown: it must not change the run.
#include <windows.h>

#include <vector>

#include "platform/event_log.h"
#include "platform/owned.h"
#include "platform/win32/owned_win32.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {

namespace {

struct EventSourceTraits {
  using Handle = HANDLE;
  static constexpr HANDLE kNone = nullptr;
  static void Close(HANDLE source) { DeregisterEventSource(source); }
};

// The SID of the process token's user, so that every entry names whose run it was;
// empty when the token cannot be read.
std::vector<BYTE> ProcessUserSid() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return {};
  const win32::OwnedHandle token(opened);
  std::vector<BYTE> information(256);
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, information.data(), static_cast<DWORD>(information.size()),
                           &size))
    return {};
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
  const DWORD length = GetLengthSid(sid);
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + length);
}

}  // namespace

struct EventLogWriter::Source {
  Owned<EventSourceTraits> handle;
};

EventLogWriter::EventLogWriter(std::string sourceName, std::string target)
    : sourceName_(std::move(sourceName)), target_(std::move(target)) {}

EventLogWriter::~EventLogWriter() = default;

std::string EventLogWriter::Report(EventType type, std::uint32_t identifier, const std::string& message) {
  const std::string attempt = "Could not write event " + std::to_string(identifier) + " to the event log" +
                              (target_.empty() ? std::string() : " of " + target_) + ": ";
  if (!source_) {
    const std::wstring target = win32::Wide(target_);
    Owned<EventSourceTraits> handle(
        RegisterEventSourceW(target_.empty() ? nullptr : target.c_str(), win32::Wide(sourceName_).c_str()));
    if (!handle) registerFailure_ = win32::ErrorText(GetLastError());
    source_ = std::make_unique<Source>(Source{std::move(handle)});
  }
  if (!source_->handle) return attempt + registerFailure_;
  const std::wstring text = win32::Wide(message);
  const wchar_t* strings[] = {text.c_str()};
  const std::vector<BYTE> user = ProcessUserSid();
  if (!ReportEventW(source_->handle.get(), static_cast<WORD>(type), 0, identifier,
                    user.empty() ? nullptr : const_cast<BYTE*>(user.data()), 1, 0, strings, nullptr))
    return attempt + win32::ErrorText(GetLastError());
  return {};
}

}  // namespace platform
