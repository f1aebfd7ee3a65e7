// A program started for one test under a file name of the test's choosing, standing in
// for the mail client: once it runs it waits to be asked to close, and then closes (or,
// stubborn, ignores the request). Ended by force, if still running, when the object
// goes.
//
// POSIX: a copy of pennrove_sleeper, which the request (SIGTERM) ends. Windows: a copy
// of window_app, whose hidden window the request (WM_CLOSE) closes; the constructor
// returns once the window exists. On Windows it may also write a registry value as it
// closes, as Outlook may write its settings then.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class StandInProcess {
 public:
  enum class Ending { Running, Closed, Terminated };

  // A value the stand-in sets as it closes: the text `text` as `name` in the key `key`
  // below HKEY_CURRENT_USER, made when missing.
  struct ClosingWrite {
    std::string key;
    std::string name;
    std::string text;
  };

  // Copies the program to `executable` (creating its folder) and starts the copy.
  // `closingWrite` works on Windows only: the POSIX build reads its registry store once
  // per run, so what a program writes there while the run closes it is never seen. The
  // POSIX constructor throws std::logic_error when it is given.
  StandInProcess(const std::filesystem::path& executable, bool stubborn,
                 const std::optional<ClosingWrite>& closingWrite = std::nullopt);
  ~StandInProcess();
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  std::uint32_t id() const;

  // Waits at most `timeout` for the program to end and tells how it ended: Closed on
  // the request, Terminated by force (POSIX: SIGKILL; Windows: with the exit code the
  // process reported while running). Once it has ended, nothing of it is held any more.
  Ending WaitForEnd(std::chrono::milliseconds timeout);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
