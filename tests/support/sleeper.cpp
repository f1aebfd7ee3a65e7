// A stand-in for a running mail client in the process tests: it says "ready" on
// standard output once set up and then sleeps. With "--ignore-term" it ignores the
// polite request to close, as a busy program might. It ends on its own after a minute,
// so that a test that fails half-way leaves nothing running for long.
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--ignore-term") == 0) std::signal(SIGTERM, SIG_IGN);
  std::cout << "ready" << std::endl;
  std::this_thread::sleep_for(std::chrono::minutes(1));
  return 0;
}
