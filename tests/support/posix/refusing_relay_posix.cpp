// The relay reads a client's requests whole (an LDAP message is one BER SEQUENCE: its
// length tells where the next begins) and looks at two fields only: the message id and
// the operation's tag. The server's answers pass through as bytes.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/posix/refusing_relay.h"

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kSearchRequest = 0x63;
constexpr unsigned char kSearchResultEntry = 0x64;
constexpr unsigned char kSearchResultDone = 0x65;

// The whole message's size when `bytes` begins with a complete one, else nothing (it
// is still coming).
std::optional<std::size_t> MessageSize(const std::string& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto first = static_cast<unsigned char>(bytes[1]);
  std::size_t header = 2, length = first;
  if (first & 0x80) {
    header += first & 0x7F;
    if (bytes.size() < header) return std::nullopt;
    length = 0;
    for (std::size_t i = 2; i < header; ++i) length = length << 8 | static_cast<unsigned char>(bytes[i]);
  }
  if (bytes.size() < header + length) return std::nullopt;
  return header + length;
}

std::string Ber(unsigned char tag, const std::string& content) {
  std::string length;
  for (std::size_t size = content.size(); size > 0 || length.empty(); size >>= 8)
    length.insert(length.begin(), static_cast<char>(size & 0xFF));
  if (content.size() >= 0x80) length.insert(length.begin(), static_cast<char>(0x80 | length.size()));
  return std::string(1, static_cast<char>(tag)) + length + content;
}

// The message id's field (tag, length and value) and the operation's tag of a whole
// message; nothing when the message is not of that shape.
std::optional<std::pair<std::string, unsigned char>> IdAndOperation(const std::string& message) {
  const auto first = static_cast<unsigned char>(message[1]);
  const std::size_t id = 2 + (first & 0x80 ? first & 0x7F : 0);
  if (static_cast<unsigned char>(message[0]) != kSequence || message.size() < id + 2 ||
      static_cast<unsigned char>(message[id]) != kInteger)
    return std::nullopt;
  const std::size_t operation = id + 2 + static_cast<unsigned char>(message[id + 1]);
  if (message.size() <= operation) return std::nullopt;
  return std::make_pair(message.substr(id, operation - id), static_cast<unsigned char>(message[operation]));
}

// searchResultDone of the message `id` with `resultCode`, no matched DN and `reason`.
std::string Done(const std::string& id, int resultCode, const std::string& reason) {
  const std::string result =
      Ber(0x0A, std::string(1, static_cast<char>(resultCode))) + Ber(0x04, "") + Ber(0x04, reason);
  return Ber(kSequence, id + Ber(kSearchResultDone, result));
}

// The tag and a four-byte length of an element whose content of `length` bytes
// follows: for an element sent in pieces.
std::string Header(unsigned char tag, std::size_t length) {
  std::string header = {static_cast<char>(tag), static_cast<char>(0x84)};
  for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((length >> shift) & 0xFF);
  return header;
}

bool SendAll(int socket, const std::string& bytes) {
  if (bytes.empty()) return true;
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t count = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

int Connect(int port) {
  const int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (upstream >= 0 && connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    return upstream;
  if (upstream >= 0) close(upstream);
  return -1;
}

}  // namespace

struct InterceptingRelay::Impl {
  std::string marker;
  Answer answer;
  int serverPort = 0;
  int listener = -1;
  int stop[2] = {-1, -1};  // readable once the relay is stopping
  std::string address;
  std::atomic<int> intercepted{0};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> connections;

  void Accept() {
    for (;;) {
      pollfd waits[] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      const std::lock_guard<std::mutex> lock(mutex);
      connections.emplace_back([this, client] { Relay(client); });
    }
  }

  void Relay(int client) {
    const int upstream = Connect(serverPort);
    std::string requests;
    char buffer[16384];
    for (bool open = upstream >= 0; open;) {
      pollfd waits[] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(waits, 3, -1) < 0 || waits[2].revents != 0) break;
      if (waits[1].revents != 0) {
        const ssize_t count = recv(upstream, buffer, sizeof buffer, 0);
        open = count > 0 && SendAll(client, std::string(buffer, static_cast<std::size_t>(count)));
      }
      if (open && waits[0].revents != 0) {
        const ssize_t count = recv(client, buffer, sizeof buffer, 0);
        open = count > 0;
        if (open) requests.append(buffer, static_cast<std::size_t>(count));
        while (open && MessageSize(requests)) {
          const std::size_t size = *MessageSize(requests);
          const std::string message = requests.substr(0, size);
          requests.erase(0, size);
          const auto fields = IdAndOperation(message);
          if (fields && fields->second == kSearchRequest && message.find(marker) != std::string::npos) {
            ++intercepted;
            open = answer(client, fields->first);
          } else {
            open = SendAll(upstream, message);
          }
        }
      }
    }
    close(client);
    if (upstream >= 0) close(upstream);
  }
};

InterceptingRelay::InterceptingRelay(const std::string& server, std::string marker, Answer answer)
    : impl_(std::make_unique<Impl>()) {
  Impl& r = *impl_;
  r.marker = std::move(marker);
  r.answer = std::move(answer);
  r.serverPort = std::stoi(server.substr(server.rfind(':') + 1));
  r.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (r.listener < 0 || bind(r.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(r.listener, 16) != 0 ||
      getsockname(r.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(r.stop, O_CLOEXEC) != 0) {
    if (r.listener >= 0) close(r.listener);
    throw std::runtime_error("the relay cannot listen on the loopback address");
  }
  r.address = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  r.acceptor = std::thread([&r] { r.Accept(); });
}

InterceptingRelay::~InterceptingRelay() {
  Impl& r = *impl_;
  const char stop = 's';
  (void)!write(r.stop[1], &stop, 1);
  r.acceptor.join();
  for (std::thread& connection : r.connections) connection.join();
  close(r.listener);
  close(r.stop[0]);
  close(r.stop[1]);
}

const std::string& InterceptingRelay::Address() const { return impl_->address; }

int InterceptingRelay::Intercepted() const { return impl_->intercepted; }

RefusingRelay::RefusingRelay(const std::string& server, std::string marker, int resultCode)
    : InterceptingRelay(server, std::move(marker), [resultCode](int client, const std::string& id) {
        return SendAll(client, Done(id, resultCode, "the filter is refused here"));
      }) {}

// Each entry goes out as its headers, then its value a piece at a time.
OversizedAnswerRelay::OversizedAnswerRelay(const std::string& server, std::string marker, std::string dn,
                                           std::string attribute, std::size_t valueBytes, int entries)
    : InterceptingRelay(server, std::move(marker), [=](int client, const std::string& id) {
        const std::string type = Ber(kOctetString, attribute);
        const std::string name = Ber(kOctetString, dn);
        const std::size_t value = 6 + valueBytes;              // its header and bytes
        const std::size_t values = 6 + value;                  // the SET of one value
        const std::size_t partial = 6 + type.size() + values;  // the attribute
        const std::size_t list = 6 + partial;                  // the SEQUENCE of attributes
        const std::size_t entry = name.size() + list;
        const std::string headers = Header(kSequence, id.size() + 6 + entry) + id +
                                    Header(kSearchResultEntry, entry) + name + Header(kSequence, partial) +
                                    Header(kSequence, type.size() + values) + type + Header(kSet, value) +
                                    Header(kOctetString, valueBytes);
        const std::string piece(64 * 1024, 'x');
        for (int i = 0; i < entries; ++i) {
          if (!SendAll(client, headers)) return false;
          for (std::size_t sent = 0; sent < valueBytes; sent += piece.size()) {
            if (!SendAll(client, piece.substr(0, std::min(piece.size(), valueBytes - sent)))) return false;
          }
        }
        return SendAll(client, Done(id, 0, ""));
      }) {}
