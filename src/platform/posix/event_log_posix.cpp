// The event log on POSIX: one syslog datagram (RFC 3164 form) per entry, sent to the
// local syslog socket. Error, warning and information go to the user facility; the
// two audit types go to authpriv, where audit trails belong.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/event_log.h"
#include "platform/posix/owned_posix.h"

namespace platform {
namespace {

constexpr int kFacilityUser = 1;
constexpr int kFacilityAuthPriv = 10;
constexpr int kSeverityError = 3;
constexpr int kSeverityWarning = 4;
constexpr int kSeverityNotice = 5;
constexpr int kSeverityInfo = 6;

// A syslog priority packs facility and severity into one number, facility times 8 plus severity,
// since severities run from 0 to 7: Error gives 1 * 8 + 3 = 11, AuditFailure 10 * 8 + 5 = 85.
int Priority(EventType type) {
  switch (type) {
    case EventType::Error:
      return kFacilityUser * 8 + kSeverityError;
    case EventType::Warning:
      return kFacilityUser * 8 + kSeverityWarning;
    case EventType::Information:
      return kFacilityUser * 8 + kSeverityInfo;
    case EventType::AuditSuccess:
      return kFacilityAuthPriv * 8 + kSeverityInfo;
    case EventType::AuditFailure:
      return kFacilityAuthPriv * 8 + kSeverityNotice;
  }
  return kFacilityUser * 8 + kSeverityInfo;
}

}  // namespace

struct EventLogWriter::Source {
  FileDescriptor socket;
};

EventLogWriter::EventLogWriter(std::string sourceName, std::string target)
    : sourceName_(std::move(sourceName)), target_(target.empty() ? "/dev/log" : std::move(target)) {}

EventLogWriter::~EventLogWriter() = default;

std::string EventLogWriter::Report(EventType type, std::uint32_t identifier, const std::string& message) {
  const std::string attempt = "Could not write event " + std::to_string(identifier) + " to " + target_ + ": ";
  if (!source_) {
    FileDescriptor socketFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socketFd) registerFailure_ = std::strerror(errno);
    source_ = std::make_unique<Source>(Source{std::move(socketFd)});
  }
  if (!source_->socket) return attempt + registerFailure_;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (target_.size() >= sizeof address.sun_path) return attempt + "the socket's name is too long";
  std::memcpy(address.sun_path, target_.c_str(), target_.size() + 1);
  const std::string tag = sourceName_.empty() ? "pennrove" : sourceName_;
  const std::string datagram = "<" + std::to_string(Priority(type)) + ">" + tag + "[" +
                               std::to_string(getpid()) + "]: event " + std::to_string(identifier) + ": " +
                               message;
  if (sendto(source_->socket.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0)
    return attempt + std::strerror(errno);
  return {};
}

}  // namespace platform
