// The directory client on POSIX: OpenLDAP's libldap. The connection binds with
// Kerberos (SASL GSSAPI) when the user holds a ticket cache, as a domain member would
// after logon, and anonymously otherwise. Every call that waits for the server is
// bounded: the TCP connect by LDAP_OPT_NETWORK_TIMEOUT, the bind by LDAP_OPT_TIMEOUT,
// each search by its own timeout.
#include <ldap.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/ldap_client.h"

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

bool FileExists(const std::string& path) {
  struct stat info{};
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

// Whether the user holds a Kerberos ticket cache in a file: the one KRB5CCNAME names,
// or the default one.
bool HasKerberosTicketCache() {
  if (const char* named = std::getenv("KRB5CCNAME")) {
    std::string path = named;
    if (path.rfind("FILE:", 0) == 0) path.erase(0, 5);
    return FileExists(path);
  }
  return FileExists("/tmp/krb5cc_" + std::to_string(getuid()));
}

timeval AsTimeval(std::chrono::seconds duration) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(duration.count());
  return value;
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

void BindAnonymously(LDAP* ld) {
  berval noPassword{0, const_cast<char*>("")};
  const int code = ldap_sasl_bind_s(ld, "", LDAP_SASL_SIMPLE, &noPassword, nullptr, nullptr, nullptr);
  if (code != LDAP_SUCCESS) throw std::runtime_error(Reason(ld, code));
}

bool BindWithKerberos(LDAP* ld) {
  return ldap_sasl_interactive_bind_s(ld, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                      AnswerWithDefaults, nullptr) == LDAP_SUCCESS;
}

struct Unbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
struct FreeMessage {
  void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};
struct FreeMemory {
  void operator()(char* memory) const { ldap_memfree(memory); }
};
struct FreeValues {
  void operator()(berval** values) const { ldap_value_free_len(values); }
};

std::vector<std::string> ValuesOf(LDAP* ld, LDAPMessage* entry, const char* attribute) {
  std::vector<std::string> values;
  const std::unique_ptr<berval*, FreeValues> found(ldap_get_values_len(ld, entry, attribute));
  for (berval** value = found.get(); value && *value; ++value) values.emplace_back((*value)->bv_val, (*value)->bv_len);
  return values;
}

LdapEntry ReadEntry(LDAP* ld, LDAPMessage* message, const char* attribute) {
  LdapEntry entry;
  if (const std::unique_ptr<char, FreeMemory> dn(ldap_get_dn(ld, message)); dn) entry.dn = dn.get();
  if (attribute) entry.values = ValuesOf(ld, message, attribute);
  return entry;
}

}  // namespace

struct LdapConnection::Impl {
  std::unique_ptr<LDAP, Unbind> ld;
};

LdapConnection::LdapConnection() : impl_(std::make_unique<Impl>()) {}
LdapConnection::~LdapConnection() = default;

void LdapConnection::Open(const std::string& hostAndPort, std::chrono::seconds connectTimeout) {
  impl_->ld.reset();
  LDAP* raw = nullptr;
  const int code = ldap_initialize(&raw, ("ldap://" + hostAndPort).c_str());
  std::unique_ptr<LDAP, Unbind> ld(raw);
  if (code != LDAP_SUCCESS) throw std::runtime_error(Reason(raw, code));

  const int version = LDAP_VERSION3;
  const timeval timeout = AsTimeval(connectTimeout);
  SetOption(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  SetOption(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  SetOption(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  SetOption(ld.get(), LDAP_OPT_TIMEOUT, &timeout);

  if (!HasKerberosTicketCache() || !BindWithKerberos(ld.get())) BindAnonymously(ld.get());
  impl_->ld = std::move(ld);
}

bool LdapConnection::Search(const std::string& base, LdapScope scope, const std::string& filter,
                            const std::vector<std::string>& attributes, std::chrono::seconds timeout,
                            std::vector<LdapEntry>& entries) {
  entries.clear();
  LDAP* ld = impl_->ld.get();
  if (!ld) return false;
  std::vector<char*> names;
  for (const std::string& name : attributes) names.push_back(const_cast<char*>(name.c_str()));
  if (names.empty()) names.push_back(const_cast<char*>(LDAP_NO_ATTRS));
  names.push_back(nullptr);

  timeval limit = AsTimeval(timeout);
  LDAPMessage* raw = nullptr;
  const int code = ldap_search_ext_s(ld, base.c_str(), scope == LdapScope::Base ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE,
                                     filter.c_str(), names.data(), 0, nullptr, nullptr, &limit, LDAP_NO_LIMIT, &raw);
  const std::unique_ptr<LDAPMessage, FreeMessage> result(raw);
  if (code != LDAP_SUCCESS) return false;
  const char* attribute = attributes.empty() ? nullptr : attributes.front().c_str();
  for (LDAPMessage* entry = ldap_first_entry(ld, raw); entry; entry = ldap_next_entry(ld, entry)) {
    entries.push_back(ReadEntry(ld, entry, attribute));
  }
  return true;
}

}  // namespace platform
