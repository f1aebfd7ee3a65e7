// The POSIX event log as syslog datagrams: "<priority>source[process]: event <id>:
// <message>", the priority telling the type (facility user, or authpriv for audits).
#include <unistd.h>

#include <stdexcept>

#include "support/event_log_reader.h"
#include "support/syslog_receiver.h"

struct EventLogReader::Impl {
  SyslogReceiver receiver;
};

EventLogReader::EventLogReader() : impl_(std::make_unique<Impl>()) {}
EventLogReader::~EventLogReader() = default;

const std::string& EventLogReader::target() const { return impl_->receiver.target(); }

namespace {

platform::EventType TypeOf(int priority) {
  switch (priority) {
    case 1 * 8 + 3:
      return platform::EventType::Error;
    case 1 * 8 + 4:
      return platform::EventType::Warning;
    case 1 * 8 + 6:
      return platform::EventType::Information;
    case 10 * 8 + 6:
      return platform::EventType::AuditSuccess;
    case 10 * 8 + 5:
      return platform::EventType::AuditFailure;
  }
  throw std::runtime_error("no event type has the syslog priority " + std::to_string(priority));
}

EventLogEntry Parse(const std::string& datagram) {
  const auto fail = [&] { return std::runtime_error("not an entry of the event log writer: " + datagram); };
  const std::size_t close = datagram.find('>');
  const std::size_t open = datagram.find('[');
  const std::string process = "[" + std::to_string(getpid()) + "]: event ";
  const std::size_t processAt = datagram.find(process);
  if (datagram.empty() || datagram[0] != '<' || close == std::string::npos || processAt != open) throw fail();
  const std::size_t idStart = processAt + process.size();
  const std::size_t colon = datagram.find(": ", idStart);
  if (colon == std::string::npos) throw fail();
  return {TypeOf(std::stoi(datagram.substr(1, close - 1))),
          static_cast<std::uint32_t>(std::stoul(datagram.substr(idStart, colon - idStart))),
          datagram.substr(close + 1, open - close - 1), datagram.substr(colon + 2)};
}

}  // namespace

std::optional<std::vector<EventLogEntry>> EventLogReader::Received() {
  std::vector<EventLogEntry> entries;
  for (const std::string& datagram : impl_->receiver.Received()) entries.push_back(Parse(datagram));
  return entries;
}
