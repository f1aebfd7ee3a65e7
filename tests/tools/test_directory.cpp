// Runs the test directory servers on their own, for the demo and for test runs that
// cannot start them themselves (the Windows build's tests under Wine): the one that
// answers anyone and the one that answers only Kerberos clients (with its KDC). Prints
// one line, "<address> <log file> <Kerberos server's address> <its log file>", once
// both accept connections, and keeps them running until standard input ends or the
// program is asked to stop; then the servers are stopped and their folders removed.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <thread>

#include "support/slapd_server.h"

int main() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stopSignals, signal);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // also for the threads started below

  try {
    SlapdServer& server = TestDirectory();
    SlapdServer& kerberos = KerberosTestDirectory();
    std::cout << server.Address() << ' ' << server.LogPath() << ' ' << kerberos.Address() << ' '
              << kerberos.LogPath() << std::endl;
  } catch (const std::exception& failure) {
    std::cerr << "ERROR: " << failure.what() << std::endl;
    return 1;
  }

  std::thread([] {
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    kill(getpid(), SIGTERM);
  }).detach();
  int received = 0;
  sigwait(&stopSignals, &received);
  return 0;  // the server stops with the process's static objects
}
