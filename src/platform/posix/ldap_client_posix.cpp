// The directory client on POSIX: OpenLDAP's libldap. The connection binds with
// Kerberos (SASL GSSAPI) whenever the Kerberos library finds the user's credentials,
// as the system's own LDAP clients do for a domain member after logon, and
// anonymously otherwise or when that bind fails; the reason it is anonymous is kept,
// for the message of a server that then refuses to answer. Every call that waits for
// the server is bounded: the name's resolution and the TCP connect by the connect
// limit (made here, as libldap's own wait no resolution), the bind by LDAP_OPT_TIMEOUT,
// each search by its own timeout. libldap is handed the connected socket with the URL
// as given, so it names the server for a Kerberos bind as ever: by the host part of
// the URL with LDAP_OPT_X_SASL_NOCANON, else by the reverse lookup of the address it
// is connected to. What the server sends is bounded too: libldap drops a message
// longer than the socket's largest incoming one before reading it.
//
// SASL mechanisms are plug-ins that the SASL library loads, every one it finds, the
// first time it is set up, which libldap does on its first handle. Only GSSAPI ever
// serves a bind here, and only when the user has Kerberos credentials, while loading
// all of them (each with the libraries it needs) costs a run more than its search.
// So the SASL library is set up here first, before libldap's own set-up (which then
// finds it done), admitting the GSSAPI plug-in alone, and no plug-in at all while no
// credentials exist.
#include <ldap.h>
#include <openldap.h>
#include <sasl/sasl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/ldap_client.h"
#include "platform/posix/kerberos_posix.h"
#include "platform/posix/tcp_connect_posix.h"

namespace platform {
namespace {

// One prompt of a SASL interactive bind, laid out as the SASL library hands it to the
// interaction callback; a list of them ends with the id 0.
struct SaslPrompt {
  unsigned long id;
  const char* challenge;
  const char* prompt;
  const char* defaultResult;
  const void* result;
  unsigned length;
};

// Answers every prompt with its default (for GSSAPI only the authorisation identity
// is asked, and its default, none, is what we want). Nothing is ever typed in.
int AnswerWithDefaults(LDAP*, unsigned, void*, void* prompts) {
  for (auto* prompt = static_cast<SaslPrompt*>(prompts); prompt && prompt->id != 0; ++prompt) {
    const char* answer = prompt->defaultResult ? prompt->defaultResult : "";
    prompt->result = answer;
    prompt->length = static_cast<unsigned>(std::strlen(answer));
  }
  return LDAP_SUCCESS;
}

// The SASL library's check of each file it is about to use: a plug-in is loaded only
// when `context` is set and the file is the GSSAPI plug-in ("libgssapiv2.so");
// configuration files are read as always. SASL_CONTINUE makes it skip the file.
int AdmitPlugin(void* context, const char* file, sasl_verify_type_t type) {
  if (type != SASL_VRFY_PLUGIN) return SASL_OK;
  const std::string_view path = file ? file : "";
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  return context != nullptr && name == "libgssapiv2.so" ? SASL_OK : SASL_CONTINUE;
}

// The callback lists of the two set-ups; the SASL library keeps the one it is given.
int gssapiWanted = 1;
const sasl_callback_t kGssapiOnly[] = {
    {SASL_CB_VERIFYFILE, reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(&AdmitPlugin)),
     &gssapiWanted},
    {SASL_CB_LIST_END, nullptr, nullptr}};
const sasl_callback_t kNoPlugins[] = {
    {SASL_CB_VERIFYFILE, reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(&AdmitPlugin)), nullptr},
    {SASL_CB_LIST_END, nullptr, nullptr}};

// Sets the SASL library up for a bind with (`kerberos`) or without Kerberos
// credentials, before libldap does. The set-up is the process's: the first decides,
// except that one without plug-ins is taken down and made again with GSSAPI when
// credentials appear later (no SASL exchange can be under way then, as none could
// start without a plug-in). A set-up that fails leaves it to libldap's own.
void SetUpSasl(bool kerberos) {
  enum class Plugins { NotSetUp, None, Gssapi };
  static Plugins loaded = Plugins::NotSetUp;  // mirrors the SASL library's own process-wide state
  if (loaded == Plugins::Gssapi || (loaded == Plugins::None && !kerberos)) return;
  if (loaded == Plugins::None) {
    while (sasl_client_done() == SASL_CONTINUE) {
    }
  }
  if (sasl_client_init(kerberos ? kGssapiOnly : kNoPlugins) == SASL_OK)
    loaded = kerberos ? Plugins::Gssapi : Plugins::None;
}

using Clock = std::chrono::steady_clock;

// A duration as a timeval, at least 1 ms, so that a limit that has run out still
// bounds the call (libldap refuses a zero search timeout).
timeval AsTimeval(std::chrono::milliseconds duration) {
  const long long count = std::max<long long>(duration.count(), 1);
  timeval value{};
  value.tv_sec = static_cast<time_t>(count / 1000);
  value.tv_usec = static_cast<suseconds_t>(count % 1000 * 1000);
  return value;
}

// What is left until `deadline`, in whole milliseconds.
std::chrono::milliseconds Left(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// The library's reason for the last failure on `ld`, with the server's own words
// when it gave any.
std::string Reason(LDAP* ld, int code) {
  std::string reason = ldap_err2string(code);
  char* diagnostic = nullptr;
  if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
    if (*diagnostic) reason += std::string(" (") + diagnostic + ")";
    ldap_memfree(diagnostic);
  }
  return reason;
}

void SetOption(LDAP* ld, int option, const void* value) {
  const int code = ldap_set_option(ld, option, value);
  if (code != LDAP_OPT_SUCCESS) throw std::runtime_error(Reason(ld, code));
}

struct Unbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using Handle = std::unique_ptr<LDAP, Unbind>;

// `hostAndPort` as the host part of a URL: a bare IPv6 address ("::1", more than one
// colon and no brackets) goes in brackets; "[::1]", "[::1]:389", names and IPv4
// addresses, with or without a port, stay as they are.
std::string UrlHost(const std::string& hostAndPort) {
  const bool bareIpv6 = hostAndPort.find('[') == std::string::npos &&
                        std::count(hostAndPort.begin(), hostAndPort.end(), ':') > 1;
  return bareIpv6 ? "[" + hostAndPort + "]" : hostAndPort;
}

struct FreeUrl {
  void operator()(LDAPURLDesc* url) const { ldap_free_urldesc(url); }
};

// A connection handle for "ldap://" + hostAndPort, connected within `connectTimeout`,
// with our options set; nothing is sent yet.
Handle NewHandle(const std::string& hostAndPort, std::chrono::milliseconds connectTimeout) {
  const std::string url = "ldap://" + UrlHost(hostAndPort);
  LDAPURLDesc* rawUrl = nullptr;
  if (ldap_url_parse(url.c_str(), &rawUrl) != LDAP_URL_SUCCESS) {
    throw std::runtime_error(ldap_err2string(LDAP_PARAM_ERROR));
  }
  const std::unique_ptr<LDAPURLDesc, FreeUrl> parts(rawUrl);
  const std::string host = parts->lud_host && *parts->lud_host ? parts->lud_host : "localhost";
  const int port = parts->lud_port != 0 ? parts->lud_port : LDAP_PORT;
  const int socket = posix::ConnectWithin(host, port, connectTimeout, ldap_err2string(LDAP_SERVER_DOWN));
  LDAP* raw = nullptr;
  const int code = ldap_init_fd(socket, LDAP_PROTO_TCP, url.c_str(), &raw);
  if (code != LDAP_SUCCESS) {
    close(socket);
    throw std::runtime_error(Reason(raw, code));
  }
  Handle ld(raw);
  Sockbuf* buffer = nullptr;
  ber_len_t largest = kMaxLdapAnswerBytes;
  if (ldap_get_option(ld.get(), LDAP_OPT_SOCKBUF, &buffer) != LDAP_OPT_SUCCESS || !buffer ||
      ber_sockbuf_ctrl(buffer, LBER_SB_OPT_SET_MAX_INCOMING, &largest) != 1) {
    throw std::runtime_error(ldap_err2string(LDAP_LOCAL_ERROR));
  }
  const int version = LDAP_VERSION3;
  const timeval timeout = AsTimeval(connectTimeout);
  SetOption(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  SetOption(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  SetOption(ld.get(), LDAP_OPT_TIMEOUT, &timeout);
  return ld;
}

// The most the server may put in one packet of the SASL security layer, which wraps
// every answer after a Kerberos bind: a large answer (a photo) then comes as several
// packets, each unwrapped here while the server wraps the next, where one packet of
// the library's 64 KB would make this side wait for all of it.
constexpr ber_len_t kSaslPacketBytes = 8192;

// The SASL GSSAPI bind; empty on success, else the library's reason.
std::string BindWithKerberos(LDAP* ld) {
  // Refused, the packets are the library's size: the bind and the answers are the same.
  (void)ldap_set_option(ld, LDAP_OPT_X_SASL_MAXBUFSIZE, &kSaslPacketBytes);
  const int code = ldap_sasl_interactive_bind_s(ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                                AnswerWithDefaults, nullptr);
  return code == LDAP_SUCCESS ? std::string() : Reason(ld, code);
}

// The anonymous simple bind; the library's result code.
int BindAnonymously(LDAP* ld) {
  berval noPassword{0, const_cast<char*>("")};
  return ldap_sasl_bind_s(ld, "", LDAP_SASL_SIMPLE, &noPassword, nullptr, nullptr, nullptr);
}
struct FreeMessage {
  void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};
struct FreeMemory {
  void operator()(char* memory) const { ldap_memfree(memory); }
};
struct FreeValues {
  void operator()(berval** values) const { ldap_value_free_len(values); }
};

// What the entries of one answer have taken so far; throws LdapAnswerTooLarge once
// that is over kMaxLdapAnswerBytes.
void Count(std::size_t& taken, std::size_t bytes) {
  taken += bytes;
  if (taken > kMaxLdapAnswerBytes) throw LdapAnswerTooLarge("the answer is over its bound");
}

std::vector<std::string> ValuesOf(LDAP* ld, LDAPMessage* entry, const char* attribute, std::size_t& taken) {
  std::vector<std::string> values;
  const std::unique_ptr<berval*, FreeValues> found(ldap_get_values_len(ld, entry, attribute));
  for (berval** value = found.get(); value && *value; ++value) {
    Count(taken, (*value)->bv_len);
    values.emplace_back((*value)->bv_val, (*value)->bv_len);
  }
  return values;
}

struct FreeControls {
  void operator()(LDAPControl** controls) const { ldap_controls_free(controls); }
};
struct FreeControl {
  void operator()(LDAPControl* control) const { ldap_control_free(control); }
};

struct FreeBer {
  void operator()(BerElement* ber) const { ber_free(ber, 0); }
};

// The entry's name and every attribute the server sent with it, counted in `taken`.
LdapEntry ReadEntry(LDAP* ld, LDAPMessage* message, std::size_t& taken) {
  LdapEntry entry;
  if (const std::unique_ptr<char, FreeMemory> dn(ldap_get_dn(ld, message)); dn) entry.dn = dn.get();
  Count(taken, entry.dn.size());
  BerElement* rawBer = nullptr;
  std::unique_ptr<char, FreeMemory> name(ldap_first_attribute(ld, message, &rawBer));
  const std::unique_ptr<BerElement, FreeBer> ber(rawBer);
  while (name) {
    Count(taken, std::strlen(name.get()));
    entry.attributes.push_back({name.get(), ValuesOf(ld, message, name.get(), taken)});
    name.reset(ldap_next_attribute(ld, message, ber.get()));
  }
  return entry;
}

}  // namespace

struct LdapConnection::Impl {
  Handle ld;
  std::string anonymousBindReason;
};

LdapConnection::LdapConnection() : impl_(std::make_unique<Impl>()) {}
LdapConnection::~LdapConnection() = default;

void LdapConnection::Close() { impl_->ld.reset(); }

// Each handle's connect and bind get what is left of `connectTimeout`, so that a
// Kerberos bind that fails slowly leaves the anonymous one only the rest.
void LdapConnection::Open(const std::string& hostAndPort, std::chrono::milliseconds connectTimeout) {
  const Clock::time_point deadline = Clock::now() + connectTimeout;
  impl_->ld.reset();
  impl_->anonymousBindReason.clear();
  std::string whyAnonymous = "no Kerberos credentials";
  const bool kerberosTried = kerberos::CredentialsRealm().has_value();
  SetUpSasl(kerberosTried);
  if (kerberosTried) {
    Handle ld = NewHandle(hostAndPort, Left(deadline));
    const std::string failure = BindWithKerberos(ld.get());
    if (failure.empty()) {
      impl_->ld = std::move(ld);
      return;
    }
    whyAnonymous = "the Kerberos bind failed: " + failure;
  }
  // A fresh connection, so that nothing of a half-made Kerberos exchange is left.
  Handle ld = NewHandle(hostAndPort, Left(deadline));
  if (const int code = BindAnonymously(ld.get()); code != LDAP_SUCCESS) {
    const std::string failure = Reason(ld.get(), code);
    const std::string message = kerberosTried ? failure + "; " + whyAnonymous : failure;
    if (code == LDAP_TIMEOUT) throw LdapTimeout(message);
    throw std::runtime_error(message);
  }
  impl_->ld = std::move(ld);
  impl_->anonymousBindReason = whyAnonymous;
}

const std::string& LdapConnection::AnonymousBindReason() const { return impl_->anonymousBindReason; }

namespace {

// The attribute list of a search: `attributes`, or the name that asks for none.
std::vector<char*> AttributeList(const std::vector<std::string>& attributes) {
  std::vector<char*> names;
  for (const std::string& name : attributes) names.push_back(const_cast<char*>(name.c_str()));
  if (names.empty()) names.push_back(const_cast<char*>(LDAP_NO_ATTRS));
  names.push_back(nullptr);
  return names;
}

}  // namespace

void LdapConnection::SearchPaged(const std::string& base, const std::string& filter,
                                 const std::vector<std::string>& attributes, int pageSize,
                                 std::chrono::milliseconds timeout,
                                 const std::function<void(std::vector<LdapEntry>&&)>& page) {
  LDAP* ld = impl_->ld.get();
  if (!ld) throw std::runtime_error("the directory connection is not open");
  std::vector<char*> names = AttributeList(attributes);
  // Asks for the page after the server's `cookie` (none: the first); its message id.
  const auto ask = [&](std::string cookie) {
    berval cookieValue{static_cast<ber_len_t>(cookie.size()), cookie.data()};
    LDAPControl* rawControl = nullptr;
    if (const int code =
            ldap_create_page_control(ld, static_cast<ber_int_t>(pageSize), &cookieValue, 1, &rawControl);
        code != LDAP_SUCCESS)
      throw std::runtime_error(Reason(ld, code));
    const std::unique_ptr<LDAPControl, FreeControl> control(rawControl);
    LDAPControl* serverControls[] = {control.get(), nullptr};
    timeval limit = AsTimeval(timeout);
    int id = 0;
    if (const int code = ldap_search_ext(ld, base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), names.data(),
                                         0, serverControls, nullptr, &limit, LDAP_NO_LIMIT, &id);
        code != LDAP_SUCCESS)
      throw std::runtime_error(Reason(ld, code));
    return id;
  };
  for (int id = ask({}); id != 0;) {
    timeval limit = AsTimeval(timeout);
    LDAPMessage* raw = nullptr;
    const int kind = ldap_result(ld, id, LDAP_MSG_ALL, &limit, &raw);
    const std::unique_ptr<LDAPMessage, FreeMessage> result(raw);
    if (kind == 0) {
      ldap_abandon_ext(ld, id, nullptr, nullptr);
      throw LdapTimeout("no answer within " + DurationText(timeout));
    }
    if (kind == -1) {
      int code = LDAP_OTHER;
      ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
      throw std::runtime_error(Reason(ld, code));
    }
    int resultCode = LDAP_SUCCESS;
    LDAPControl** rawReturned = nullptr;
    if (const int parsed =
            ldap_parse_result(ld, raw, &resultCode, nullptr, nullptr, nullptr, &rawReturned, 0);
        parsed != LDAP_SUCCESS)
      throw std::runtime_error(Reason(ld, parsed));
    const std::unique_ptr<LDAPControl*, FreeControls> returned(rawReturned);
    if (resultCode != LDAP_SUCCESS) throw std::runtime_error(Reason(ld, resultCode));
    std::string cookie;
    if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned.get(), nullptr)) {
      ber_int_t estimate = 0;
      berval next{0, nullptr};
      if (ldap_parse_pageresponse_control(ld, response, &estimate, &next) == LDAP_SUCCESS && next.bv_val) {
        cookie.assign(next.bv_val, next.bv_len);
        ber_memfree(next.bv_val);
      }
    }
    // The server makes the next page while this one is read and handled.
    id = cookie.empty() ? 0 : ask(std::move(cookie));
    try {
      std::vector<LdapEntry> entries;
      for (LDAPMessage* entry = ldap_first_entry(ld, raw); entry; entry = ldap_next_entry(ld, entry)) {
        std::size_t taken = 0;  // each entry on its own: a listing holds a few pages at a time
        entries.push_back(ReadEntry(ld, entry, taken));
      }
      page(std::move(entries));
    } catch (...) {
      if (id != 0) ldap_abandon_ext(ld, id, nullptr, nullptr);
      throw;
    }
  }
}

std::vector<LdapEntry> LdapConnection::Search(const std::string& base, LdapScope scope,
                                              const std::string& filter,
                                              const std::vector<std::string>& attributes,
                                              std::chrono::milliseconds timeout) {
  LDAP* ld = impl_->ld.get();
  if (!ld) throw std::runtime_error("the directory connection is not open");
  std::vector<char*> names = AttributeList(attributes);

  const Clock::time_point deadline = Clock::now() + timeout;
  timeval limit = AsTimeval(timeout);
  int id = 0;
  int code =
      ldap_search_ext(ld, base.c_str(), scope == LdapScope::Base ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE,
                      filter.c_str(), names.data(), 0, nullptr, nullptr, &limit, LDAP_NO_LIMIT, &id);
  if (code != LDAP_SUCCESS) throw std::runtime_error(Reason(ld, code));
  // One message at a time, each entry copied and dropped before the next is read.
  std::vector<LdapEntry> entries;
  std::size_t taken = 0;
  for (;;) {
    // Rounded up, so that a search that times out has waited its whole limit.
    timeval left = AsTimeval(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    LDAPMessage* raw = nullptr;
    errno = 0;
    const int kind = ldap_result(ld, id, LDAP_MSG_ONE, &left, &raw);
    const int failure = errno;
    const std::unique_ptr<LDAPMessage, FreeMessage> message(raw);
    if (kind == 0) {
      ldap_abandon_ext(ld, id, nullptr, nullptr);
      throw LdapTimeout("no answer within " + DurationText(timeout));
    }
    if (kind == -1) {
      // A message over the socket's bound ends the connection with ERANGE, where a
      // server that is gone leaves another error.
      if (failure == ERANGE) throw LdapAnswerTooLarge("a message of the answer is over its bound");
      code = LDAP_OTHER;
      ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &code);
      throw std::runtime_error(Reason(ld, code));
    }
    if (kind == LDAP_RES_SEARCH_ENTRY) entries.push_back(ReadEntry(ld, raw, taken));
    if (kind == LDAP_RES_SEARCH_RESULT) {
      // Also keeps the server's words for Reason.
      const int parsed = ldap_parse_result(ld, raw, &code, nullptr, nullptr, nullptr, nullptr, 0);
      if (parsed != LDAP_SUCCESS) code = parsed;
      if (code == LDAP_NO_SUCH_OBJECT || code == LDAP_REFERRAL) throw LdapBaseNotHeld(Reason(ld, code));
      if (code != LDAP_SUCCESS) throw std::runtime_error(Reason(ld, code));
      return entries;
    }
  }
}

}  // namespace platform
