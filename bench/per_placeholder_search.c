/* What a run costs when it asks the directory once per placeholder, at its cheapest:
 * one connection, one anonymous bind, then one search per placeholder occurrence for
 * that attribute of the user's entry, its value read. No root-entry read, no files.
 * With -1, one search asks for all the attributes at once: the least any client of
 * the directory can do to read them.
 *
 * Usage: per_placeholder_search [-1] <host:port> <base> <filter> <attribute>...
 * Exit status 0 when every search succeeded, 1 otherwise. */
#include <ldap.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>

/* One search for `attributes` (ending with NULL) below `base`, every value read. */
static int Search(LDAP* ld, const char* base, const char* filter, char** attributes) {
  struct timeval limit = {10, 0};
  LDAPMessage* result = NULL;
  const int failed = ldap_search_ext_s(ld, base, LDAP_SCOPE_SUBTREE, filter, attributes, 0, NULL, NULL,
                                       &limit, LDAP_NO_LIMIT, &result) != LDAP_SUCCESS;
  LDAPMessage* entry = failed ? NULL : ldap_first_entry(ld, result);
  for (char** name = attributes; entry && *name; ++name) {
    struct berval** values = ldap_get_values_len(ld, entry, *name);
    if (values) ldap_value_free_len(values);
  }
  ldap_msgfree(result);
  return failed;
}

int main(int argc, char** argv) {
  const int once = argc > 1 && strcmp(argv[1], "-1") == 0;
  if (once) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: %s [-1] host:port base filter attribute...\n", argv[0]);
    return 1;
  }
  char url[512];
  snprintf(url, sizeof url, "ldap://%s", argv[1]);
  LDAP* ld = NULL;
  if (ldap_initialize(&ld, url) != LDAP_SUCCESS) return 1;
  const int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  struct berval none = {0, ""};
  int failed = ldap_sasl_bind_s(ld, "", LDAP_SASL_SIMPLE, &none, NULL, NULL, NULL) != LDAP_SUCCESS;
  if (once && !failed) failed = Search(ld, argv[2], argv[3], argv + 4);
  for (int i = 4; i < argc && !failed && !once; ++i) {
    char* attributes[] = {argv[i], NULL};
    failed = Search(ld, argv[2], argv[3], attributes);
  }
  ldap_unbind_ext_s(ld, NULL, NULL);
  return failed;
}
