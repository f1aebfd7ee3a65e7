// Wine keeps no event log entry that a program can read back (ReadEventLogW finds
// none): see event_log_reader.h.
#include "support/event_log_reader.h"

struct EventLogReader::Impl {
  std::string target;  // the local computer
};

EventLogReader::EventLogReader() : impl_(std::make_unique<Impl>()) {}
EventLogReader::~EventLogReader() = default;

const std::string& EventLogReader::target() const { return impl_->target; }

std::optional<std::vector<EventLogEntry>> EventLogReader::Received() { return std::nullopt; }
