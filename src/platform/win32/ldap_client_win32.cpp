// The directory client on wldap32. The connection binds as the logged-on user with
// Negotiate; under Wine, whose Negotiate bind crashes, it binds anonymously, and says
// so when the server then refuses to answer. Searches
// use the wide-character calls, so the names and filters given as UTF-8 reach the
// server unchanged, whatever the ANSI code page of the machine. Every wait for the
// server is bounded: the connection by ldap_connect's timeout, the anonymous bind by
// ldap_result's, the Negotiate bind by the session's time limits, each search by its
// own timeout. wldap32 has no bound of its own for what it reads: it takes each
// message of an answer whole. The entries are therefore taken one at a time and each
// dropped once copied, and the copies are bounded.
#include <windows.h>
#include <winldap.h>
// winber.h needs winldap.h's types first.
#include <winber.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "platform/ldap_client.h"
#include "platform/owned.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

constexpr ULONG kDefaultPort = 389;

std::string Reason(ULONG code) {
  const wchar_t* text = ldap_err2stringW(code);
  return text != nullptr && *text != L'\0' ? win32::Utf8(text) : "LDAP error " + std::to_string(code);
}

using Clock = std::chrono::steady_clock;

// A duration as an l_timeval, at least 1 ms, so that a limit that has run out still
// bounds the call.
l_timeval TimeValue(std::chrono::milliseconds duration) {
  const long long count = std::clamp<long long>(duration.count(), 1, static_cast<long long>(LONG_MAX) * 1000);
  l_timeval value{};
  value.tv_sec = static_cast<LONG>(count / 1000);
  value.tv_usec = static_cast<LONG>(count % 1000 * 1000);
  return value;
}

// What is left until `deadline`, in whole milliseconds.
std::chrono::milliseconds Left(Clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

// Whether `text` is a port number.
bool IsPort(const std::string& text) {
  return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The host name and port for ldap_initW of "host", "host:port", a bare IPv6 address
// ("::1", port 389) or "[v6address]" with or without ":port". An IPv6 address is
// handed over as "[address]:port" in the host name itself: wldap32 adds the port
// number only to a host name without a colon, and reads one that follows brackets.
std::pair<std::string, ULONG> HostAndPort(const std::string& text) {
  if (text.starts_with("[")) {
    const auto close = text.find(']');
    const std::string rest = close == std::string::npos ? std::string() : text.substr(close + 1);
    if (close != std::string::npos && (rest.empty() || (rest[0] == ':' && IsPort(rest.substr(1))))) {
      const ULONG port = rest.empty() ? kDefaultPort : static_cast<ULONG>(std::stoul(rest.substr(1)));
      return {text.substr(0, close + 1) + ":" + std::to_string(port), port};
    }
    return {text, kDefaultPort};
  }
  if (std::count(text.begin(), text.end(), ':') > 1) {
    return {"[" + text + "]:" + std::to_string(kDefaultPort), kDefaultPort};
  }
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || !IsPort(text.substr(colon + 1))) return {text, kDefaultPort};
  return {text.substr(0, colon), static_cast<ULONG>(std::stoul(text.substr(colon + 1)))};
}

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// What wldap32 hands out, each released by its own call.
struct ConnectionTraits {
  using Handle = LDAP*;
  static constexpr LDAP* kNone = nullptr;
  static void Close(LDAP* ld) { ldap_unbind(ld); }
};
using Connection = Owned<ConnectionTraits>;

struct MessageTraits {
  using Handle = LDAPMessage*;
  static constexpr LDAPMessage* kNone = nullptr;
  static void Close(LDAPMessage* message) { ldap_msgfree(message); }
};
using Message = Owned<MessageTraits>;

struct ValuesTraits {
  using Handle = berval**;
  static constexpr berval** kNone = nullptr;
  static void Close(berval** values) { ldap_value_free_len(values); }
};
using Values = Owned<ValuesTraits>;

struct TextTraits {
  using Handle = wchar_t*;
  static constexpr wchar_t* kNone = nullptr;
  static void Close(wchar_t* text) { ldap_memfreeW(text); }
};
using Text = Owned<TextTraits>;

struct ControlTraits {
  using Handle = LDAPControlW*;
  static constexpr LDAPControlW* kNone = nullptr;
  static void Close(LDAPControlW* control) { ldap_control_freeW(control); }
};
using Control = Owned<ControlTraits>;

struct ControlsTraits {
  using Handle = LDAPControlW**;
  static constexpr LDAPControlW** kNone = nullptr;
  static void Close(LDAPControlW** controls) { ldap_controls_freeW(controls); }
};
using Controls = Owned<ControlsTraits>;

struct CookieTraits {
  using Handle = berval*;
  static constexpr berval* kNone = nullptr;
  static void Close(berval* cookie) { ber_bvfree(cookie); }
};
using Cookie = Owned<CookieTraits>;

struct BerTraits {
  using Handle = BerElement*;
  static constexpr BerElement* kNone = nullptr;
  static void Close(BerElement* ber) { ber_free(ber, 0); }
};
using Ber = Owned<BerTraits>;

// The failure of the last call on `ld`, as the connection records it. Wine hands
// OpenLDAP's own code for an unreachable server (-1) through unchanged, and its
// LdapGetLastError gives a socket error rather than an LDAP code.
ULONG LastError(LDAP* ld) {
  ULONG code = LDAP_SUCCESS;
  ldap_get_optionW(ld, LDAP_OPT_ERROR_NUMBER, &code);
  if (code == static_cast<ULONG>(-1)) return LDAP_SERVER_DOWN;
  if (code != LDAP_SUCCESS) return code;
  code = LdapGetLastError();
  return code != LDAP_SUCCESS && code <= 0xff ? code : static_cast<ULONG>(LDAP_LOCAL_ERROR);
}

// The anonymous simple bind, sent asynchronously so that a server that accepts the
// connection but never answers cannot hold the run beyond `left`.
ULONG AnonymousBind(LDAP* ld, std::chrono::milliseconds left) {
  const ULONG message = ldap_simple_bindA(ld, nullptr, nullptr);
  if (message == static_cast<ULONG>(-1)) return LastError(ld);
  l_timeval timeout = TimeValue(left);
  LDAPMessage* raw = nullptr;
  const ULONG kind = ldap_result(ld, message, LDAP_MSG_ALL, &timeout, &raw);
  const Message response(raw);
  if (kind == 0) {
    ldap_abandon(ld, message);
    return LDAP_TIMEOUT;
  }
  if (kind == static_cast<ULONG>(-1) || raw == nullptr) return LastError(ld);
  return ldap_result2error(ld, raw, 0);
}

// The Negotiate bind, which wldap32 makes only synchronously. It waits for each answer
// of the exchange at most LDAP_OPT_TIMELIMIT seconds (120 unless set) and for each
// send at most LDAP_OPT_SEND_TIMEOUT; both get what is left, the time limit in whole
// seconds and at least one. A server that answers the first step of a two-step
// exchange (NTLM) may still take that long once more. The time limit goes back to
// what it was: the server is given it with every search too.
ULONG NegotiateBind(LDAP* ld, std::chrono::milliseconds left) {
  ULONG before = 0;
  const bool known = ldap_get_optionW(ld, LDAP_OPT_TIMELIMIT, &before) == LDAP_SUCCESS;
  ULONG seconds = static_cast<ULONG>(std::clamp<long long>(left.count() / 1000, 1, LONG_MAX));
  ldap_set_optionW(ld, LDAP_OPT_TIMELIMIT, &seconds);
  l_timeval send = TimeValue(left);
  ldap_set_optionW(ld, LDAP_OPT_SEND_TIMEOUT, &send);
  const ULONG result = ldap_bind_sA(ld, nullptr, nullptr, LDAP_AUTH_NEGOTIATE);
  if (known) ldap_set_optionW(ld, LDAP_OPT_TIMELIMIT, &before);
  return result;
}

// A failed connection or bind: LdapTimeout when the server did not answer in time,
// else the library's reason.
[[noreturn]] void OpenFailed(ULONG code) {
  if (code == LDAP_TIMEOUT) throw LdapTimeout(Reason(code));
  throw std::runtime_error(Reason(code));
}

// What the entries of one answer have taken so far; throws LdapAnswerTooLarge once
// that is over kMaxLdapAnswerBytes.
void Count(std::size_t& taken, std::size_t bytes) {
  taken += bytes;
  if (taken > kMaxLdapAnswerBytes) throw LdapAnswerTooLarge("the answer is over its bound");
}

std::vector<std::string> ValuesOf(LDAP* ld, LDAPMessage* entry, wchar_t* attribute, std::size_t& taken) {
  std::vector<std::string> values;
  const Values found(ldap_get_values_lenW(ld, entry, attribute));
  for (berval** value = found.get(); value != nullptr && *value != nullptr; ++value) {
    Count(taken, (*value)->bv_len);
    values.emplace_back((*value)->bv_val, (*value)->bv_len);
  }
  return values;
}

// The entry's name and every attribute the server sent with it, counted in `taken`.
LdapEntry ReadEntry(LDAP* ld, LDAPMessage* entry, std::size_t& taken) {
  LdapEntry read;
  const Text dn(ldap_get_dnW(ld, entry));
  read.dn = win32::Utf8(dn.get());
  Count(taken, read.dn.size());
  BerElement* rawBer = nullptr;
  Text name(ldap_first_attributeW(ld, entry, &rawBer));
  const Ber ber(rawBer);
  while (name) {
    std::string attribute = win32::Utf8(name.get());
    Count(taken, attribute.size());
    read.attributes.push_back({std::move(attribute), ValuesOf(ld, entry, name.get(), taken)});
    name = Text(ldap_next_attributeW(ld, entry, ber.get()));
  }
  return read;
}

}  // namespace

struct LdapConnection::Impl {
  Connection ld;
  std::string anonymousBindReason;
};

LdapConnection::LdapConnection() : impl_(std::make_unique<Impl>()) {}
LdapConnection::~LdapConnection() = default;

void LdapConnection::Close() { impl_->ld = Connection(); }

void LdapConnection::Open(const std::string& hostAndPort, std::chrono::milliseconds connectTimeout) {
  const Clock::time_point deadline = Clock::now() + connectTimeout;
  impl_->ld.Reset();
  impl_->anonymousBindReason.clear();
  auto [host, port] = HostAndPort(hostAndPort);
  std::wstring wideHost = win32::Wide(host);
  Connection ld(ldap_initW(wideHost.data(), port));
  if (!ld) throw std::runtime_error(Reason(LdapGetLastError()));
  ULONG version = LDAP_VERSION3;
  ldap_set_optionW(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_optionW(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);

  l_timeval timeout = TimeValue(connectTimeout);
  if (const ULONG result = ldap_connect(ld.get(), &timeout); result != LDAP_SUCCESS) OpenFailed(result);
  const bool underWine = RunningUnderWine();
  // The bind gets what the connection left.
  const ULONG bound =
      underWine ? AnonymousBind(ld.get(), Left(deadline)) : NegotiateBind(ld.get(), Left(deadline));
  if (bound != LDAP_SUCCESS) OpenFailed(bound);
  impl_->ld = std::move(ld);
  if (underWine) impl_->anonymousBindReason = "Wine has no Negotiate bind";
}

const std::string& LdapConnection::AnonymousBindReason() const { return impl_->anonymousBindReason; }

namespace {

// The attribute list of a search: `names` (wide), or the name that asks for none ("1.1"),
// ended by a null.
std::vector<wchar_t*> AttributeList(std::vector<std::wstring>& names) {
  if (names.empty()) names.push_back(L"1.1");
  std::vector<wchar_t*> list;
  for (std::wstring& name : names) list.push_back(name.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

void LdapConnection::SearchPaged(const std::string& base, const std::string& filter,
                                 const std::vector<std::string>& attributes, int pageSize,
                                 std::chrono::milliseconds timeout,
                                 const std::function<void(std::vector<LdapEntry>&&)>& page) {
  LDAP* ld = impl_->ld.get();
  if (ld == nullptr) throw std::runtime_error("the directory connection is not open");
  std::wstring wideBase = win32::Wide(base);
  std::wstring wideFilter = win32::Wide(filter);
  std::vector<std::wstring> names;
  for (const std::string& attribute : attributes) names.push_back(win32::Wide(attribute));
  std::vector<wchar_t*> nameList = AttributeList(names);
  std::string cookie;  // the server's, from the page before
  do {
    berval cookieValue{static_cast<ULONG>(cookie.size()), cookie.data()};
    LDAPControlW* rawControl = nullptr;
    if (const ULONG made =
            ldap_create_page_controlW(ld, static_cast<ULONG>(pageSize), &cookieValue, TRUE, &rawControl);
        made != LDAP_SUCCESS)
      throw std::runtime_error(Reason(made));
    const Control control(rawControl);
    LDAPControlW* serverControls[] = {control.get(), nullptr};
    l_timeval limit = TimeValue(timeout);
    LDAPMessage* raw = nullptr;
    const ULONG result = ldap_search_ext_sW(ld, wideBase.data(), LDAP_SCOPE_SUBTREE, wideFilter.data(),
                                            nameList.data(), 0, serverControls, nullptr, &limit, 0, &raw);
    const Message response(raw);
    if (result == LDAP_TIMEOUT) throw LdapTimeout("no answer within " + DurationText(timeout));
    if (result != LDAP_SUCCESS) throw std::runtime_error(Reason(result));
    std::vector<LdapEntry> entries;
    for (LDAPMessage* entry = ldap_first_entry(ld, raw); entry != nullptr;
         entry = ldap_next_entry(ld, entry)) {
      std::size_t taken = 0;  // each entry on its own: a listing holds a few pages at a time
      entries.push_back(ReadEntry(ld, entry, taken));
    }
    ULONG code = LDAP_SUCCESS;
    LDAPControlW** rawReturned = nullptr;
    if (const ULONG parsed =
            ldap_parse_resultW(ld, raw, &code, nullptr, nullptr, nullptr, &rawReturned, FALSE);
        parsed != LDAP_SUCCESS)
      throw std::runtime_error(Reason(parsed));
    const Controls returned(rawReturned);
    if (code != LDAP_SUCCESS) throw std::runtime_error(Reason(code));
    cookie.clear();
    ULONG estimate = 0;
    berval* rawNext = nullptr;
    if (returned && ldap_parse_page_controlW(ld, returned.get(), &estimate, &rawNext) == LDAP_SUCCESS) {
      const Cookie next(rawNext);
      if (next && next.get()->bv_len > 0) cookie.assign(next.get()->bv_val, next.get()->bv_len);
    }
    page(std::move(entries));
  } while (!cookie.empty());
}

std::vector<LdapEntry> LdapConnection::Search(const std::string& base, LdapScope scope,
                                              const std::string& filter,
                                              const std::vector<std::string>& attributes,
                                              std::chrono::milliseconds timeout) {
  LDAP* ld = impl_->ld.get();
  if (ld == nullptr) throw std::runtime_error("the directory connection is not open");
  std::wstring wideBase = win32::Wide(base);
  std::wstring wideFilter = win32::Wide(filter);
  std::vector<std::wstring> names;
  for (const std::string& attribute : attributes) names.push_back(win32::Wide(attribute));
  std::vector<wchar_t*> nameList = AttributeList(names);

  // The server's own limit, in whole seconds and at least one.
  const ULONG seconds =
      static_cast<ULONG>(std::clamp<long long>((timeout.count() + 999) / 1000, 1, LONG_MAX));
  ULONG id = 0;
  const ULONG sent =
      ldap_search_extW(ld, wideBase.data(), scope == LdapScope::Base ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE,
                       wideFilter.data(), nameList.data(), 0, nullptr, nullptr, seconds, 0, &id);
  if (sent != LDAP_SUCCESS) throw std::runtime_error(Reason(sent));
  const Clock::time_point deadline = Clock::now() + timeout;
  std::vector<LdapEntry> entries;
  std::size_t taken = 0;
  for (;;) {
    // Rounded up, so that a search that times out has waited its whole limit.
    l_timeval left = TimeValue(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    LDAPMessage* raw = nullptr;
    const ULONG kind = ldap_result(ld, id, LDAP_MSG_ONE, &left, &raw);
    const Message message(raw);
    if (kind == 0) {
      ldap_abandon(ld, id);
      throw LdapTimeout("no answer within " + DurationText(timeout));
    }
    if (kind == static_cast<ULONG>(-1) || raw == nullptr) throw std::runtime_error(Reason(LastError(ld)));
    if (kind == LDAP_RES_SEARCH_ENTRY) entries.push_back(ReadEntry(ld, raw, taken));
    if (kind == LDAP_RES_SEARCH_RESULT) {
      const ULONG result = ldap_result2error(ld, raw, 0);
      if (result == LDAP_TIMEOUT) throw LdapTimeout("no answer within " + DurationText(timeout));
      if (result == LDAP_NO_SUCH_OBJECT || result == LDAP_REFERRAL) throw LdapBaseNotHeld(Reason(result));
      if (result != LDAP_SUCCESS) throw std::runtime_error(Reason(result));
      return entries;
    }
  }
}

}  // namespace platform
