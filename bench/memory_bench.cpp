// Peak memory of a whole update of a large template: a generated web page of about
// 60 MB, once as one long line holding millions of placeholders, once as many short
// lines of text with a placeholder each and once as many lines of markup (as Word
// writes a signature: mostly styles, little text) with a placeholder each, deployed by the built program
// against the test directory. The figure is the child's peak resident size (ru_maxrss of wait4) over the
// template's size, the median of kRepeats runs with their min-max. Goal: at most 2x the
// largest template file plus a few MB.
//
// PENNROVE_BENCH_PROGRAM names another build of the program to measure in place of this
// one (for figures before and after a change).
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logon_runs.h"
#include "support/posix/spawn.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

constexpr std::size_t kTemplateBytes = 60u << 20;
constexpr int kRepeats = 3;

// Writes `folder`/big.htm of about kTemplateBytes: `unit` over and over, as one line
// or each on a line of its own.
void WriteTemplate(const std::filesystem::path& folder, const std::string& unit, bool oneLine) {
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / "big.htm", std::ios::binary);
  file << "<html><body><p>";
  const std::string piece = oneLine ? unit : unit + "\r\n";
  std::string block;
  while (block.size() < (1u << 20)) block += piece;
  for (std::size_t written = 0; written < kTemplateBytes; written += block.size()) file << block;
  file << "</p></body></html>\r\n";
}

// The peak resident size (bytes) of one update of `folder`; negative when it failed.
double PeakOfUpdate(const std::filesystem::path& folder, const TempDir& home, int round) {
  const std::string data = home.sub("run" + std::to_string(round));
  const pid_t child = Spawn(
      {bench::Program(), "/PATH:" + folder.string(), "/DOMAIN:" + TestDirectory().Address()}, "/dev/null",
      {{"HOME", data}, {"XDG_DATA_HOME", data + "/data"}, {"KRB5CCNAME", "FILE:" + data + "/no-ticket"}});
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  std::filesystem::remove_all(data);
  return static_cast<double>(usage.ru_maxrss) * 1024;
}

}  // namespace

int main() {
  const TempDir home;
  struct Shape {
    const char* what;
    std::string unit;
    bool oneLine;
  };
  const Shape shapes[] = {
      {"one line, a placeholder every 8 bytes", "x%title%", true},
      {"lines of 80 bytes, a placeholder each", std::string(62, 'a') + " %telephoneNumber%", false},
      {"lines of markup as Word writes it, a placeholder each",
       "<p class=MsoNormal><span style='font-size:10.0pt;color:#1F3864'>%title%</span></p>", false},
  };
  for (const Shape& shape : shapes) {
    const std::filesystem::path folder =
        std::filesystem::path(home.sub("shape" + std::to_string(&shape - shapes))) / "big";
    WriteTemplate(folder, shape.unit, shape.oneLine);
    const double size = static_cast<double>(std::filesystem::file_size(folder / "big.htm"));
    std::vector<double> ratios, peaks;
    for (int round = 0; round < kRepeats; ++round) {
      const double peak = PeakOfUpdate(folder, home, round);
      if (peak < 0) {
        std::printf("%s: the update failed\n", shape.what);
        return 1;
      }
      peaks.push_back(peak / (1 << 20));
      ratios.push_back(peak / size);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(peaks.begin(), peaks.end());
    std::printf(
        "%s (%.1f MB): peak %.0f MB [%.0f-%.0f], %.2fx the template [%.2f-%.2f] (median of %d; goal 2x "
        "plus a few MB)\n",
        shape.what, size / (1 << 20), peaks[kRepeats / 2], peaks.front(), peaks.back(), ratios[kRepeats / 2],
        ratios.front(), ratios.back(), kRepeats);
    std::fflush(stdout);
    std::filesystem::remove_all(folder);
  }
  return 0;
}
