#include <csignal>
#include <stdexcept>

#include "support/child_process.h"
#include "support/stand_in_process.h"

namespace {

std::string CopyOfTheSleeper(const std::filesystem::path& executable) {
  std::filesystem::create_directories(executable.parent_path());
  std::filesystem::copy_file(PENNROVE_SLEEPER, executable);
  return executable.string();
}

std::vector<std::string> Arguments(bool stubborn) {
  if (stubborn) return {"--ignore-term"};
  return {};
}

}  // namespace

struct StandInProcess::Impl {
  Impl(const std::filesystem::path& executable, bool stubborn)
      : child(CopyOfTheSleeper(executable), Arguments(stubborn)) {}
  ChildProcess child;
};

StandInProcess::StandInProcess(const std::filesystem::path& executable, bool stubborn,
                               const std::optional<ClosingWrite>& closingWrite) {
  if (closingWrite) throw std::logic_error("a stand-in writes no registry value on POSIX");
  impl_ = std::make_unique<Impl>(executable, stubborn);
}

StandInProcess::~StandInProcess() = default;

std::uint32_t StandInProcess::id() const { return impl_->child.id(); }

StandInProcess::Ending StandInProcess::WaitForEnd(std::chrono::milliseconds timeout) {
  if (!impl_->child.Ended(timeout)) return Ending::Running;
  switch (impl_->child.EndingSignal()) {
    case SIGTERM:
      return Ending::Closed;
    case SIGKILL:
      return Ending::Terminated;
    default:
      throw std::runtime_error("the stand-in ended in an unexpected way: signal " +
                               std::to_string(impl_->child.EndingSignal()));
  }
}
