// Directory servers that answer one kind of search in a way slapd never does: a relay
// on 127.0.0.1 and a free port in front of a real server that passes every request
// and answer through unchanged, but answers each search request whose bytes hold
// `marker` (a matching rule's OID, an attribute's name) itself. Each connection is
// relayed by a thread of its own; all of them end when the object goes.
//
// RefusingRelay answers with a searchResultDone of `resultCode`, as a server that
// does not take the filter does (slapd takes every filter: one by a matching rule it
// lacks finds nothing). OversizedAnswerRelay answers with entries far larger than any
// slapd would hold, streamed as the client reads them, so that the relay itself holds
// no more than a small piece of them.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class InterceptingRelay {
 public:
  ~InterceptingRelay();
  InterceptingRelay(const InterceptingRelay&) = delete;
  InterceptingRelay& operator=(const InterceptingRelay&) = delete;

  // "127.0.0.1:<port>", as the program's "DOMAIN" switch takes it.
  const std::string& Address() const;

  // How many searches it has answered itself so far.
  int Intercepted() const;

 protected:
  // Sends the answer to the marked search of message id `id` (its BER field: tag,
  // length and value) on `client`; false once the client is gone.
  using Answer = std::function<bool(int client, const std::string& id)>;

  // `server` as SlapdServer::Address gives it ("127.0.0.1:<port>"). Throws
  // std::runtime_error when it cannot listen.
  InterceptingRelay(const std::string& server, std::string marker, Answer answer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class RefusingRelay : public InterceptingRelay {
 public:
  RefusingRelay(const std::string& server, std::string marker, int resultCode);

  // How many searches it has refused so far.
  int Refusals() const { return Intercepted(); }
};

class OversizedAnswerRelay : public InterceptingRelay {
 public:
  // Answers each marked search with `entries` entries named `dn`, each holding one
  // value of `valueBytes` bytes ("x") in `attribute`, then success.
  OversizedAnswerRelay(const std::string& server, std::string marker, std::string dn, std::string attribute,
                       std::size_t valueBytes, int entries = 1);
};
