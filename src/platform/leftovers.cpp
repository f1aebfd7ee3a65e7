// Work names are parsed back strictly, so that no file of the user's own ever counts
// as a leftover: ".pennrove-", an optional kind of letters and "-", the process
// identifier, "-", the random number, and ".tmp" (files) or nothing (folders).
#include "platform/leftovers.h"

#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "platform/file_system.h"
#include "platform/processes.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kMark = ".pennrove-";

std::string ProcessAndRandom() {
  std::random_device random;
  return std::to_string(CurrentProcessId()) + "-" + std::to_string(random());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads a run of digits at `pos` into `number`; false when there is none or it
// overflows 32 bits.
bool ReadNumber(std::string_view text, std::size_t& pos, std::uint64_t& number) {
  const std::size_t start = pos;
  number = 0;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < 10)
    number = number * 10 + (text[pos++] - '0');
  return pos > start && number <= 0xFFFFFFFFu && (pos == text.size() || !IsDigit(text[pos]));
}

struct WorkName {
  std::string kind;
  std::uint32_t processId = 0;
};

// The work name `name` stands for, if it is one.
std::optional<WorkName> ParseWorkName(std::string_view name) {
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(mark + kMark.size());
  WorkName work;
  std::size_t pos = 0;
  while (pos < rest.size() && IsLetter(rest[pos])) ++pos;
  if (pos > 0) {
    if (mark != 0 || pos == rest.size() || rest[pos] != '-')
      return std::nullopt;  // folders start with the mark
    work.kind = std::string(rest.substr(0, pos));
    ++pos;
  }
  std::uint64_t processId = 0, random = 0;
  if (!ReadNumber(rest, pos, processId) || pos == rest.size() || rest[pos] != '-') return std::nullopt;
  ++pos;
  if (!ReadNumber(rest, pos, random)) return std::nullopt;
  const std::string_view tail = rest.substr(pos);
  if (work.kind.empty()) {
    if (tail != ".tmp" || mark == 0) return std::nullopt;
    work.kind = "tmp";
  } else if (!tail.empty()) {
    return std::nullopt;
  }
  work.processId = static_cast<std::uint32_t>(processId);
  return work;
}

}  // namespace

std::string TemporaryFileName(const std::string& target) {
  return target + std::string(kMark) + ProcessAndRandom() + ".tmp";
}

std::string WorkFolderName(const std::string& kind) {
  return std::string(kMark) + kind + "-" + ProcessAndRandom();
}

std::vector<Leftover> FindLeftovers(const std::string& folder) {
  std::vector<Leftover> found;
  std::error_code error;
  fs::directory_iterator entries(FileSystemPath(folder), error);
  if (error) return found;
  for (const fs::directory_entry& entry : entries) {
    const std::optional<WorkName> work = ParseWorkName(PathText(entry.path().filename()));
    if (!work || ProcessIsRunning(work->processId)) continue;
    found.push_back(Leftover{PathText(entry.path()), work->kind});
  }
  return found;
}

void RemoveLeftover(const Leftover& leftover) {
  std::error_code error;
  fs::remove_all(FileSystemPath(leftover.path), error);
}

}  // namespace platform
