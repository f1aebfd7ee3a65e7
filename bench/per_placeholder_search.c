/* What a run costs when it asks the directory once per placeholder, at its cheapest:
 * one connection, one anonymous bind, then one search per placeholder occurrence for
 * that attribute of the user's entry, its value read. No root-entry read, no files.
 *
 * Usage: per_placeholder_search <host:port> <base> <filter> <attribute>...
 * Exit status 0 when every search succeeded, 1 otherwise. */
#include <ldap.h>
#include <stdio.h>
#include <sys/time.h>

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s host:port base filter attribute...\n", argv[0]);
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
  for (int i = 4; i < argc && !failed; ++i) {
    char* attributes[] = {argv[i], NULL};
    struct timeval limit = {10, 0};
    LDAPMessage* result = NULL;
    failed = ldap_search_ext_s(ld, argv[2], LDAP_SCOPE_SUBTREE, argv[3], attributes, 0, NULL, NULL, &limit,
                               LDAP_NO_LIMIT, &result) != LDAP_SUCCESS;
    LDAPMessage* entry = failed ? NULL : ldap_first_entry(ld, result);
    struct berval** values = entry ? ldap_get_values_len(ld, entry, argv[i]) : NULL;
    if (values) ldap_value_free_len(values);
    ldap_msgfree(result);
  }
  ldap_unbind_ext_s(ld, NULL, NULL);
  return failed;
}
