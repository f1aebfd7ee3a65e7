#include "platform/posix/kerberos_posix.h"

#include <dlfcn.h>
#include <krb5.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <type_traits>

namespace platform::kerberos {
namespace {

// The Kerberos library, loaded the first time a question needs it rather than with the
// program: a run that never asks (help, /DELETE, /EXTRACT) or whose answer is plain
// without it (below) starts without the library and the five it brings. When it
// cannot be loaded there are no credentials and no configured realm.
struct Library {
  decltype(&krb5_init_context) initContext = nullptr;
  decltype(&krb5_free_context) freeContext = nullptr;
  decltype(&krb5_cc_default) cacheDefault = nullptr;
  decltype(&krb5_cc_get_principal) cachePrincipal = nullptr;
  decltype(&krb5_cc_close) cacheClose = nullptr;
  decltype(&krb5_free_principal) freePrincipal = nullptr;
  decltype(&krb5_unparse_name) unparseName = nullptr;
  decltype(&krb5_free_unparsed_name) freeUnparsedName = nullptr;
  decltype(&krb5_get_default_realm) defaultRealm = nullptr;
  decltype(&krb5_free_default_realm) freeDefaultRealm = nullptr;

  Library() {
    void* handle = dlopen("libkrb5.so.3", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    const auto bind = [handle](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      return function != nullptr;
    };
    const bool complete =
        bind(initContext, "krb5_init_context") && bind(freeContext, "krb5_free_context") &&
        bind(cacheDefault, "krb5_cc_default") && bind(cachePrincipal, "krb5_cc_get_principal") &&
        bind(cacheClose, "krb5_cc_close") && bind(freePrincipal, "krb5_free_principal") &&
        bind(unparseName, "krb5_unparse_name") && bind(freeUnparsedName, "krb5_free_unparsed_name") &&
        bind(defaultRealm, "krb5_get_default_realm") && bind(freeDefaultRealm, "krb5_free_default_realm");
    if (!complete) initContext = nullptr;  // the library stays loaded, unused
  }
};

const Library& Krb5() {
  static const Library library;
  return library;
}

struct FreeContext {
  void operator()(krb5_context context) const { Krb5().freeContext(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<krb5_context>, FreeContext>;

// A fresh library context, so that the environment of the moment is what counts.
Context NewContext() {
  const Library& krb5 = Krb5();
  krb5_context raw = nullptr;
  if (krb5.initContext == nullptr || krb5.initContext(&raw) != 0) return nullptr;
  return Context(raw);
}

// Whether KRB5CCNAME names a file credential cache ("FILE:<path>", or a path alone,
// which the library reads as a file) that does not exist: then it holds no
// credentials, and the library need not be loaded to say so. Every other cache type,
// and the default cache of krb5.conf, is the library's to read.
bool NamedFileCacheIsMissing() {
  const char* name = getenv("KRB5CCNAME");
  if (name == nullptr) return false;
  std::string_view path = name;
  if (path.starts_with("FILE:")) {
    path.remove_prefix(5);
  } else if (!path.starts_with('/')) {
    return false;
  }
  if (path.empty() || path.find('%') != std::string_view::npos) return false;  // left to the library
  struct stat info {};
  return stat(std::string(path).c_str(), &info) != 0 && errno == ENOENT;
}

// What `read` takes from the principal of the default credentials cache; nothing when
// there is no cache or it names no principal.
template <typename Read>
std::optional<std::string> FromCachePrincipal(Read read) {
  if (NamedFileCacheIsMissing()) return std::nullopt;
  const Context context = NewContext();
  if (!context) return std::nullopt;
  const Library& krb5 = Krb5();
  krb5_ccache cache = nullptr;
  if (krb5.cacheDefault(context.get(), &cache) != 0) return std::nullopt;
  krb5_principal principal = nullptr;
  const krb5_error_code code = krb5.cachePrincipal(context.get(), cache, &principal);
  krb5.cacheClose(context.get(), cache);
  if (code != 0) return std::nullopt;
  std::optional<std::string> result = read(context.get(), principal);
  krb5.freePrincipal(context.get(), principal);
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
    const Library& krb5 = Krb5();
    char* name = nullptr;
    if (krb5.unparseName(context, principal, &name) != 0 || name == nullptr) return std::nullopt;
    std::string result = name;
    krb5.freeUnparsedName(context, name);
    return result;
  });
}

std::string ConfiguredDefaultRealm() {
  const Context context = NewContext();
  if (!context) return {};
  const Library& krb5 = Krb5();
  char* realm = nullptr;
  if (krb5.defaultRealm(context.get(), &realm) != 0 || realm == nullptr) return {};
  std::string result = realm;
  krb5.freeDefaultRealm(context.get(), realm);
  return result;
}

}  // namespace platform::kerberos
