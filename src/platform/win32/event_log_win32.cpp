// The Windows event log: the source is registered on the first report and
// deregistered with the writer. A refused entry is returned as its reason, never
// thrown: it must not change the run.
#include <windows.h>

#include "platform/event_log.h"
#include "platform/owned.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {

namespace {

struct EventSourceTraits {
  using Handle = HANDLE;
  static constexpr HANDLE kNone = nullptr;
  static void Close(HANDLE source) { DeregisterEventSource(source); }
};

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
  if (!ReportEventW(source_->handle.get(), static_cast<WORD>(type), 0, identifier, nullptr, 1, 0, strings,
                    nullptr))
    return attempt + win32::ErrorText(GetLastError());
  return {};
}

}  // namespace platform
