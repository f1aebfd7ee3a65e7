// Runs the test directory server on its own, for the demo and for test runs that
// cannot start it themselves (the Windows build's tests under Wine). Prints one line,
// "<address> <log file>", once the server accepts connections, and keeps it running
// until standard input ends or the program is asked to stop; then the server is
// stopped and its folder removed.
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
    std::cout << server.Address() << ' ' << server.LogPath() << std::endl;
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
