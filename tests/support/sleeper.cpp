// A stand-in for a running mail client in the process tests: it says "ready" on
// standard output once set up and then sleeps. With "--ignore-term" it ignores the
// polite request to close, as a busy program might. With "--uid <n>" (started by root)
// it first becomes the user n, standing for another user's program on a shared
// machine. It ends on its own after a minute, so that a test that fails half-way
// leaves nothing running for long.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ignore-term") == 0) std::signal(SIGTERM, SIG_IGN);
    if (std::strcmp(argv[i], "--uid") == 0 && i + 1 < argc) {
      const auto uid = static_cast<uid_t>(std::strtoul(argv[++i], nullptr, 10));
      if (setgid(uid) != 0 || setuid(uid) != 0) {
        std::cerr << "cannot become the user " << uid << std::endl;
        return 1;
      }
    }
  }
  std::cout << "ready" << std::endl;
  std::this_thread::sleep_for(std::chrono::minutes(1));
  return 0;
}
