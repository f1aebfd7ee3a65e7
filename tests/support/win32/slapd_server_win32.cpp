// The test directory server in the Windows test run. Windows programs under Wine cannot
// start slapd themselves; scripts/test-windows.sh starts it natively
// (pennrove_test_directory) and hands its address and access log over in
// PENNROVE_TEST_DIRECTORY and PENNROVE_TEST_DIRECTORY_LOG. This side only reads the
// log; the server can be neither stopped nor frozen from here.
#include <windows.h>
#include <winsock2.h>

#include <cstdlib>
#include <stdexcept>

#include "support/slapd_server.h"
#include "support/temp_dir.h"
#include "support/win32/windows_path.h"

namespace {

constexpr char kAddressVariable[] = "PENNROVE_TEST_DIRECTORY";
constexpr char kLogVariable[] = "PENNROVE_TEST_DIRECTORY_LOG";
constexpr char kKerberosAddressVariable[] = "PENNROVE_TEST_KERBEROS_DIRECTORY";
constexpr char kKerberosLogVariable[] = "PENNROVE_TEST_KERBEROS_DIRECTORY_LOG";

std::string RequiredVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    throw std::runtime_error(std::string("the test directory server is not running: ") + name +
                             " is not set (scripts/test-windows.sh starts the server and sets it)");
  }
  return value;
}

[[noreturn]] void NotAvailable(const char* what) {
  throw std::runtime_error(std::string("SlapdServer::") + what + " is not available in the Windows test run");
}

// Winsock for the life of one use.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  }
  ~WinsockSession() { WSACleanup(); }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
};

class Socket {
 public:
  Socket() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    if (socket_ == INVALID_SOCKET) throw std::runtime_error("socket failed");
  }
  ~Socket() { closesocket(socket_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

}  // namespace

struct SlapdServer::Impl {
  std::string address;
  std::string logPath;
};

SlapdServer::SlapdServer(Access access) : impl_(std::make_unique<Impl>()) {
  const bool kerberosOnly = access == Access::KerberosOnly;
  impl_->address = RequiredVariable(kerberosOnly ? kKerberosAddressVariable : kAddressVariable);
  impl_->logPath = WindowsPath(RequiredVariable(kerberosOnly ? kKerberosLogVariable : kLogVariable));
}

SlapdServer::~SlapdServer() = default;

const std::string& SlapdServer::Address() const { return impl_->address; }

std::string SlapdServer::Log() const { return ReadFile(impl_->logPath); }

const std::string& SlapdServer::LogPath() const { return impl_->logPath; }

int SlapdServer::ProcessId() const { return -1; }

void SlapdServer::Stop() { NotAvailable("Stop"); }
void SlapdServer::Start() { NotAvailable("Start"); }
void SlapdServer::Pause() { NotAvailable("Pause"); }
void SlapdServer::Resume() { NotAvailable("Resume"); }

SlapdServer& TestDirectory() {
  static SlapdServer server;
  return server;
}

SlapdServer& KerberosTestDirectory() {
  static SlapdServer server(SlapdServer::Access::KerberosOnly);
  return server;
}

int UnusedLoopbackPort() {
  const WinsockSession winsock;
  const Socket listener;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("bind failed");
  }
  int length = sizeof address;
  if (getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("getsockname failed");
  }
  return ntohs(address.sin_port);
}
