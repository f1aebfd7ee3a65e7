// Work names are parsed back strictly, so that no file of the user's own ever counts
// as a leftover: ".pennrove-", a kind of letters and "-" (folders only), the host,
// "-", the process identifier, "-", its start time, "-", the random number, and
// ".tmp" (files) or nothing (folders). The host is the process scope with every byte
// but an ASCII letter, digit or '-' written as '_' and two hex digits, so it holds no
// '.' and the numbers are read from the right. Names of the earlier form, with the
// process identifier and the random number only, are still recognised; as nothing
// says where they were made, they count as another machine's.
#include "platform/leftovers.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "text/ascii.h"
#include "text/numbers.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kMark = ".pennrove-";
constexpr std::chrono::hours kOld{24};

bool IsHexDigit(char c) { return text::IsAsciiDigit(c) || (c >= 'a' && c <= 'f'); }

// The process scope as a part of a name.
std::string HostPart(const std::string& scope) {
  constexpr const char* kHex = "0123456789abcdef";
  std::string host;
  for (const char c : scope) {
    const auto byte = static_cast<unsigned char>(c);
    if (text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == '-') {
      host += c;
    } else {
      host += '_';
      host += kHex[byte >> 4];
      host += kHex[byte & 15];
    }
  }
  return host;
}

bool IsHostPart(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2])) return false;
      i += 2;
    } else if (!text::IsAsciiLetter(c) && !text::IsAsciiDigit(c) && c != '-') {
      return false;
    }
  }
  return true;
}

// "<host>-<process>-<start>", read once: it cannot change while the process runs, and
// a publish names a few work folders for each of thousands of users.
const std::string& ThisProcess() {
  static const std::string who = [] {
    const std::uint32_t id = CurrentProcessId();
    return HostPart(ProcessScope()) + "-" + std::to_string(id) + "-" + std::to_string(ProcessStartTime(id));
  }();
  return who;
}

std::string ThisRun() {
  std::random_device random;
  return ThisProcess() + "-" + std::to_string(random());
}

// Cuts the last "-<field>" off `text` and returns the field; nothing when there is
// no '-'.
std::optional<std::string_view> CutLastField(std::string_view& text) {
  const std::size_t dash = text.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view field = text.substr(dash + 1);
  text = text.substr(0, dash);
  return field;
}

struct WorkName {
  std::string kind;
  std::string host;  // empty for a name of the earlier form
  std::uint32_t processId = 0;
  std::uint64_t startTime = 0;
};

// Reads "<host>-<process>-<start>-<random>", or "<process>-<random>" of the earlier
// form, into `work`.
bool ReadWho(std::string_view who, WorkName& work) {
  const auto random = CutLastField(who);
  if (!random || !text::ReadNumber<std::uint32_t>(*random)) return false;
  if (text::ReadNumber<std::uint32_t>(who)) {  // the earlier form
    work.processId = *text::ReadNumber<std::uint32_t>(who);
    return true;
  }
  const auto start = CutLastField(who);
  const auto process = start ? CutLastField(who) : std::nullopt;
  if (!start || !process || !IsHostPart(who)) return false;
  const auto startTime = text::ReadNumber<std::uint64_t>(*start);
  const auto processId = text::ReadNumber<std::uint32_t>(*process);
  if (!startTime || !processId) return false;
  work.host = std::string(who);
  work.processId = *processId;
  work.startTime = *startTime;
  return true;
}

// The work name `name` stands for, if it is one.
std::optional<WorkName> ParseWorkName(std::string_view name) {
  const std::size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view rest = name.substr(mark + kMark.size());
  WorkName work;
  if (mark == 0) {  // a folder: its kind first
    std::size_t letters = 0;
    while (letters < rest.size() && text::IsAsciiLetter(rest[letters])) ++letters;
    if (letters == 0 || letters == rest.size() || rest[letters] != '-') return std::nullopt;
    work.kind = std::string(rest.substr(0, letters));
    rest = rest.substr(letters + 1);
  } else {
    constexpr std::string_view kTmp = ".tmp";
    if (rest.size() <= kTmp.size() || rest.substr(rest.size() - kTmp.size()) != kTmp) return std::nullopt;
    work.kind = "tmp";
    rest = rest.substr(0, rest.size() - kTmp.size());
  }
  if (!ReadWho(rest, work)) return std::nullopt;
  return work;
}

// Whether the process that made `work` on this machine still runs: its identifier is
// in use by a process that started when it did. A start time that cannot be read
// counts as the same.
bool StillRuns(const WorkName& work) {
  if (!ProcessIsRunning(work.processId)) return false;
  const std::uint64_t start = ProcessStartTime(work.processId);
  return start == 0 || start == work.startTime;
}

bool IsOld(const fs::path& path) {
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  return !error && fs::file_time_type::clock::now() - written >= kOld;
}

}  // namespace

std::string TemporaryFileName(const std::string& target) {
  return target + std::string(kMark) + ThisRun() + ".tmp";
}

std::string WorkFolderName(const std::string& kind) { return std::string(kMark) + kind + "-" + ThisRun(); }

std::vector<Leftover> FindLeftovers(const std::string& folder) {
  std::vector<Leftover> found;
  std::error_code error;
  const std::vector<FolderEntry> entries = ListFolder(folder, error);
  const std::string here = HostPart(ProcessScope());
  const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == PathSeparator());
  for (const FolderEntry& entry : entries) {
    const std::optional<WorkName> work = ParseWorkName(entry.name);
    if (!work) continue;
    const std::string path = separated ? folder + entry.name : folder + PathSeparator() + entry.name;
    const bool old = IsOld(FileSystemPath(path));
    if (old || (work->host == here && !StillRuns(*work))) found.push_back(Leftover{path, work->kind, old});
  }
  return found;
}

void RemoveLeftover(const Leftover& leftover) {
  std::error_code error;
  RemoveTree(leftover.path, error);
  if (error) throw std::runtime_error("Could not remove " + leftover.path + ": " + error.message());
}

}  // namespace platform
