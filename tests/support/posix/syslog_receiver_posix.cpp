#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "support/syslog_receiver.h"

SyslogReceiver::SyslogReceiver() {
  path_ = (std::filesystem::temp_directory_path() / ("pennrove-log-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(reinterpret_cast<std::uintptr_t>(this))))
              .string();
  socket_ = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
  unlink(path_.c_str());
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind the test log socket " + path_);
  }
}

SyslogReceiver::~SyslogReceiver() {
  if (socket_ >= 0) close(socket_);
  unlink(path_.c_str());
}

// A local datagram is in the receiving socket's queue by the time the sender's call
// returns, so whatever a finished writer sent can be read at once, without waiting.
std::vector<std::string> SyslogReceiver::Received() {
  std::vector<std::string> datagrams;
  for (;;) {
    char buffer[8192];
    const ssize_t count = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count >= 0) {
      datagrams.emplace_back(buffer, static_cast<size_t>(count));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return datagrams;
    } else if (errno != EINTR) {
      throw std::runtime_error("cannot read the test log socket " + path_ + ": " + std::strerror(errno));
    }
  }
}
