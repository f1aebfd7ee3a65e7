#include "platform/posix/tcp_connect_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ldap_client.h"
#include "platform/posix/owned_posix.h"

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;

struct Address {
  int family = 0;
  sockaddr_storage bytes{};
  socklen_t length = 0;
};

struct FreeAddresses {
  void operator()(addrinfo* found) const { freeaddrinfo(found); }
};

// getaddrinfo's answer for `host` as copies, in its order (none when it fails); its
// error code.
int Lookup(const std::string& host, int port, int flags, std::vector<Address>& addresses) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* raw = nullptr;
  const int code = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &raw);
  const std::unique_ptr<addrinfo, FreeAddresses> found(raw);
  for (const addrinfo* entry = raw; code == 0 && entry; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Address& address = addresses.emplace_back();
    address.family = entry->ai_family;
    std::memcpy(&address.bytes, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
  }
  return code;
}

// A lookup shared by the waiting caller and the thread that asks the resolver: the
// thread may outlive the wait (it cannot be stopped inside the C library) and then
// ends on its own, dropping the last reference.
struct SharedLookup {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::vector<Address> addresses;
};

// The addresses of `host` (none for a name that has none); nothing when the resolver
// has not answered by `deadline`. An address needs no resolver and is taken at once.
std::optional<std::vector<Address>> Resolve(const std::string& host, int port, Clock::time_point deadline) {
  std::vector<Address> addresses;
  if (Lookup(host, port, AI_NUMERICHOST, addresses) == 0) return addresses;
  auto lookup = std::make_shared<SharedLookup>();
  std::thread([lookup, host, port] {
    std::vector<Address> found;
    Lookup(host, port, 0, found);
    const std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->addresses = std::move(found);
    lookup->done = true;
    lookup->finished.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->finished.wait_until(lock, deadline, [&] { return lookup->done; })) return std::nullopt;
  return std::move(lookup->addresses);
}

// A connection to `address` made within `deadline`; none when it is refused, fails or
// is not made in time.
FileDescriptor ConnectTo(const Address& address, Clock::time_point deadline) {
  FileDescriptor socket(::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return {};
  const auto* target = reinterpret_cast<const sockaddr*>(&address.bytes);
  if (connect(socket.get(), target, address.length) != 0) {
    if (errno != EINPROGRESS) return {};
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return {};
      pollfd wait{socket.get(), POLLOUT, 0};
      const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (ready < 0 && errno != EINTR) return {};
      if (ready > 0) break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return {};
  }
  const int flags = fcntl(socket.get(), F_GETFL);
  if (flags < 0 || fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return socket;
}

}  // namespace

int ConnectWithin(const std::string& host, int port, std::chrono::milliseconds limit,
                  const std::string& unreachable) {
  const Clock::time_point deadline = Clock::now() + limit;
  const std::optional<std::vector<Address>> addresses = Resolve(host, port, deadline);
  if (!addresses) throw LdapTimeout("name resolution of " + host + " did not finish in time");
  for (const Address& address : *addresses) {
    if (FileDescriptor socket = ConnectTo(address, deadline)) return socket.Release();
  }
  throw std::runtime_error(unreachable);
}

}  // namespace platform::posix
