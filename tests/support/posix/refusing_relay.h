// A directory server that refuses one kind of search, where slapd takes every filter
// (one by a matching rule it lacks finds nothing): a relay on 127.0.0.1 and a free port
// in front of a real server that passes every request and answer through unchanged,
// but answers each search request whose bytes hold `marker` (a matching rule's OID, for
// one) itself, with a searchResultDone of `resultCode`, as a server that does not take
// the filter does. Each connection is relayed by a thread of its own; all of them end
// when the object goes.
#pragma once

#include <atomic>
#include <memory>
#include <string>

class RefusingRelay {
 public:
  // `server` as SlapdServer::Address gives it ("127.0.0.1:<port>"). Throws
  // std::runtime_error when it cannot listen.
  RefusingRelay(const std::string& server, std::string marker, int resultCode);
  ~RefusingRelay();
  RefusingRelay(const RefusingRelay&) = delete;
  RefusingRelay& operator=(const RefusingRelay&) = delete;

  // "127.0.0.1:<port>", as the program's "DOMAIN" switch takes it.
  const std::string& Address() const;

  // How many searches it has refused so far.
  int Refusals() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
