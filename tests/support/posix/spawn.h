// Starting the test services (slapd, the Kerberos KDC and its tools) as children of
// the test process, with bounded waits, and telling when a service listens.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Starts `arguments` (argument 0 being the program's path) with the variables of
// `environment` added, standard input from /dev/null and standard output and error
// appended to `logPath`. The child is killed when the test process dies, so no service
// outlives a crashed test run. Throws std::runtime_error when it cannot be started.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logPath,
            const std::map<std::string, std::string>& environment = {});

// Waits for `child` to end, at most `timeout`; returns whether it ended, its status
// in `status`.
bool WaitForExit(pid_t child, std::chrono::steady_clock::duration timeout, int& status);

// Runs `arguments` to its end, at most `timeout` (then it is killed). Throws
// std::runtime_error naming `what` and carrying the log when it fails or overruns.
void RunToCompletion(const std::vector<std::string>& arguments, const std::string& logPath,
                     const std::map<std::string, std::string>& environment, std::chrono::seconds timeout,
                     const std::string& what);

// Ends `child` (SIGTERM, then SIGKILL after `timeout`) and collects it.
void EndChild(pid_t child, std::chrono::steady_clock::duration timeout);

// Whether something accepts TCP connections on 127.0.0.1:`port`.
bool AcceptsConnections(int port);
