#include <windows.h>

#include <stdexcept>
#include <thread>

#include "support/stand_in_process.h"

namespace {

// Whether process `id` shows a top-level window, without sending it anything.
bool HasWindow(DWORD id) {
  struct Search {
    DWORD id;
    bool found;
  } search{id, false};
  EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == search->id) search->found = true;
        return !search->found;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

struct StandInProcess::Impl {
  PROCESS_INFORMATION info{};
  std::uint32_t id = 0;
  Ending ending = Ending::Running;

  // Records how the process ended and lets go of it.
  void Collect() {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    ending = code == 0 ? Ending::Closed : code == STILL_ACTIVE ? Ending::Terminated : Ending::Running;
    CloseHandle(info.hProcess);
    info.hProcess = nullptr;
    if (ending == Ending::Running) {
      throw std::runtime_error("the stand-in ended with the unexpected exit code " + std::to_string(code));
    }
  }
};

StandInProcess::StandInProcess(const std::filesystem::path& executable, bool stubborn,
                               const std::optional<ClosingWrite>& closingWrite)
    : impl_(std::make_unique<Impl>()) {
  std::filesystem::create_directories(executable.parent_path());
  std::filesystem::copy_file(WINDOW_APP_EXE, executable);
  std::string commandLine = "\"" + executable.string() + "\"" + (stubborn ? " /stubborn" : "");
  // Each part in quotes: a key's path holds blanks, and no part ends in a backslash.
  if (closingWrite)
    commandLine += " /close-writes \"" + closingWrite->key + "\" \"" + closingWrite->name + "\" \"" +
                   closingWrite->text + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(executable.string().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &impl_->info)) {
    throw std::runtime_error("cannot start " + executable.string());
  }
  CloseHandle(impl_->info.hThread);
  impl_->id = impl_->info.dwProcessId;
  for (int attempt = 0; !HasWindow(impl_->id); ++attempt) {
    if (attempt == 100) throw std::runtime_error("the stand-in " + executable.string() + " shows no window");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

StandInProcess::~StandInProcess() {
  if (impl_->info.hProcess == nullptr) return;
  if (WaitForSingleObject(impl_->info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(impl_->info.hProcess, 1);
  CloseHandle(impl_->info.hProcess);
}

std::uint32_t StandInProcess::id() const { return impl_->id; }

StandInProcess::Ending StandInProcess::WaitForEnd(std::chrono::milliseconds timeout) {
  if (impl_->info.hProcess == nullptr) return impl_->ending;
  if (WaitForSingleObject(impl_->info.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return Ending::Running;
  }
  impl_->Collect();
  return impl_->ending;
}
