// The Windows directory client: an unreachable server is reported in wldap32's words,
// and a server that takes the connection but never answers the bind cannot hold a run
// past its limit.
#include <windows.h>
#include <gtest/gtest.h>
#include <winsock2.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "directory/directory.h"
#include "platform/ldap_client.h"
#include "support/slapd_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Slack for process scheduling (and Wine) on top of a limit the code promises to keep;
// far below wldap32's own 120 seconds, so a limit that is not applied shows.
constexpr auto kSlack = 3s;

// A server on 127.0.0.1 and a free port that never says a word: the system completes
// each connection (the listening socket's backlog), and what the client sends is never
// read. The Windows test run cannot freeze the test directory server, as the POSIX one
// does.
class SilentServer {
 public:
  SilentServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listener_.socket == INVALID_SOCKET ||
        bind(listener_.socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_.socket, 8) != 0 ||
        getsockname(listener_.socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("the silent server cannot listen: error " + std::to_string(WSAGetLastError()));
    }
    address_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }

  const std::string& Address() const { return address_; }

 private:
  struct Winsock {
    Winsock() {
      WSADATA data{};
      if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    }
    ~Winsock() { WSACleanup(); }
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
  };
  struct Listener {
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    Listener() = default;
    ~Listener() {
      if (socket != INVALID_SOCKET) closesocket(socket);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
  };
  Winsock winsock_;
  Listener listener_;
  std::string address_;
};

TEST(LdapClientWin32, UnreachableServerGivesTheLibrarysReason) {
  std::string address;
  EXPECT_EQ(UnreachableOpenReason(address), "Server Down") << address;
}

// The bind is the one wldap32 makes under Wine (anonymous, asynchronous); the Negotiate
// bind of a real Windows is bounded by the session's time limits instead.
TEST(LdapClientWin32, ASilentServerFailsTheBindAsATimeoutWithinTheLimit) {
  const SilentServer server;
  platform::LdapConnection connection;
  const auto start = Clock::now();
  EXPECT_THROW(connection.Open(server.Address(), 500ms), platform::LdapTimeout);
  EXPECT_LT(Clock::now() - start, 500ms + kSlack);
  EXPECT_THROW(connection.Search("", platform::LdapScope::Base, "(objectClass=*)", {}, 1s),
               std::runtime_error);
}

TEST(DirectoryOpenWin32, ASilentServerFailsWithinTheConnectLimit) {
  const SilentServer server;
  TDirectory directory({1s, 10s, 15s});
  const auto start = Clock::now();
  EXPECT_THROW(directory.Open(server.Address()), platform::LdapTimeout);
  EXPECT_LT(Clock::now() - start, 1s + kSlack);
}

}  // namespace
