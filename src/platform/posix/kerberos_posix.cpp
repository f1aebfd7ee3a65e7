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

// What `read` takes from the principal of the default credentials cache; nothing when
// there is no cache or it names no principal.
template <typename Read>
std::optional<std::string> FromCachePrincipal(Read read) {
  const Context context = NewContext();
  if (!context) return std::nullopt;
  krb5_ccache cache = nullptr;
  if (krb5_cc_default(context.get(), &cache) != 0) return std::nullopt;
  krb5_principal principal = nullptr;
  const krb5_error_code code = krb5_cc_get_principal(context.get(), cache, &principal);
  krb5_cc_close(context.get(), cache);
  if (code != 0) return std::nullopt;
  std::optional<std::string> result = read(context.get(), principal);
  krb5_free_principal(context.get(), principal);
  return result;
}

}  // namespace

std::optional<std::string> CredentialsRealm() {
  return FromCachePrincipal([](krb5_context, krb5_principal principal) -> std::optional<std::string> {
    return std::string(principal->realm.data, principal->realm.length);
  });
}

std::optional<std::string> CredentialsPrincipal() {
  return FromCachePrincipal([](krb5_context context, krb5_principal principal) -> std::optional<std::string> {
    char* name = nullptr;
    if (krb5_unparse_name(context, principal, &name) != 0 || name == nullptr) return std::nullopt;
    std::string result = name;
    krb5_free_unparsed_name(context, name);
    return result;
  });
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
