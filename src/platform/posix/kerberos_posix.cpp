#include "platform/posix/kerberos_posix.h"

#include <krb5.h>

#include <memory>
#include <type_traits>

namespace platform::kerberos {
namespace {

struct FreeContext {
  void operator()(krb5_context context) const { krb5_free_context(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<krb5_context>, FreeContext>;

// A fresh library context, so that the environment of the moment is what counts.
Context NewContext() {
  krb5_context raw = nullptr;
  if (krb5_init_context(&raw) != 0) return nullptr;
  return Context(raw);
}

}  // namespace

std::optional<std::string> CredentialsRealm() {
  const Context context = NewContext();
  if (!context) return std::nullopt;
  krb5_ccache cache = nullptr;
  if (krb5_cc_default(context.get(), &cache) != 0) return std::nullopt;
  krb5_principal principal = nullptr;
  const krb5_error_code code = krb5_cc_get_principal(context.get(), cache, &principal);
  krb5_cc_close(context.get(), cache);
  if (code != 0) return std::nullopt;
  std::string realm(principal->realm.data, principal->realm.length);
  krb5_free_principal(context.get(), principal);
  return realm;
}

std::optional<std::string> CredentialsPrincipal() {
  const Context context = NewContext();
  if (!context) return std::nullopt;
  krb5_ccache cache = nullptr;
  if (krb5_cc_default(context.get(), &cache) != 0) return std::nullopt;
  krb5_principal principal = nullptr;
  const krb5_error_code code = krb5_cc_get_principal(context.get(), cache, &principal);
  krb5_cc_close(context.get(), cache);
  if (code != 0) return std::nullopt;
  char* name = nullptr;
  const krb5_error_code unparsed = krb5_unparse_name(context.get(), principal, &name);
  krb5_free_principal(context.get(), principal);
  if (unparsed != 0 || name == nullptr) return std::nullopt;
  std::string result = name;
  krb5_free_unparsed_name(context.get(), name);
  return result;
}

std::string ConfiguredDefaultRealm() {
  const Context context = NewContext();
  if (!context) return {};
  char* realm = nullptr;
  if (krb5_get_default_realm(context.get(), &realm) != 0 || realm == nullptr) return {};
  std::string result = realm;
  krb5_free_default_realm(context.get(), realm);
  return result;
}

}  // namespace platform::kerberos
