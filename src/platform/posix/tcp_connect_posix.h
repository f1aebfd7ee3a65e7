// A TCP connection to a server named by host name or address, made within one limit
// that covers the name's resolution too. The C library's resolver takes its own time
// (each name of the resolver's search list, each of its servers, each attempt), so a
// resolver that never answers would hold a caller far beyond any limit of its own; the
// resolution runs beside the caller instead, which stops waiting for it at the limit.
#pragma once

#include <chrono>
#include <string>

namespace platform::posix {

// Resolves `host` (a name, or an IPv4 or IPv6 address without brackets) and connects
// to `port` on the addresses found, one after the other, until one accepts; the whole
// of it ends within `limit`. Returns the connected socket, blocking and close-on-exec,
// which the caller owns. Throws LdapTimeout ("name resolution of <host> did not finish
// in time") when the resolver has not answered within `limit`, and
// std::runtime_error carrying `unreachable` when the name has no address or no address
// accepts in time.
int ConnectWithin(const std::string& host, int port, std::chrono::milliseconds limit,
                  const std::string& unreachable);

}  // namespace platform::posix
