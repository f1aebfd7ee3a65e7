// Prints the user name, the logon domain and the user's "user@realm" name the program
// would use, one per line, as
// the environment it is started with makes them: for tests that vary the sources of
// the logon domain (Kerberos credentials and configuration, the login, the resolver)
// in a child process, leaving the test process's own environment alone.
#include <iostream>

#include "platform/account.h"

int main() {
  std::cout << platform::UserName() << '\n'
            << platform::LogonDomainName() << '\n'
            << platform::UserPrincipalName() << std::endl;
  return 0;
}
