#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

std::vector<std::string> SyslogReceiver::Received() {
  std::vector<std::string> datagrams;
  pollfd wait{socket_, POLLIN, 0};
  while (poll(&wait, 1, 200) > 0) {
    char buffer[8192];
    const ssize_t count = recv(socket_, buffer, sizeof buffer, 0);
    if (count < 0) break;
    datagrams.emplace_back(buffer, static_cast<size_t>(count));
  }
  return datagrams;
}
