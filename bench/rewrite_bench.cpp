// Rewriting signature files with the calls an update run makes: a 10 MB
// web-page signature in which one line in 50 holds a placeholder settled by a "VALUE-"
// switch, a 64 MB web page that is one single line with a placeholder in its middle,
// the sample template of examples/acme (deployed and rewritten), and a line of many
// conditional placeholders.
//
// Speed: bytes of signature files rewritten per second (SetBytesProcessed). Peak
// memory: measured once at start, before any benchmark has touched the heap, as the
// rise of the process's resident high-water mark (VmHWM in /proc/self/status, reset
// through /proc/self/clear_refs) over its resident size just before one rewrite of the
// large file, and again of the long line. The files are generated and restored on
// disk, never held in memory by the benchmark, so the rise is the rewrite's own
// memory. Goal: peak_per_file_size at most 4 for both.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "ratio_reporter.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"
#include "signature/staged_signature.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLargeSize = 10 * 1024 * 1024;
constexpr std::size_t kLongLineSize = 64 * 1024 * 1024;

// The value (in kB) of `field` in /proc/self/status, or -1.
long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

bool ResetHighWaterMark() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

// Writes a Word-style page of about kLargeSize bytes, CR LF line ends; every 50th line
// holds %telephoneNumber%, or in the conditional version alternately %?telephoneNumber%
// and %?fax% (no value).
void WriteLargeSignature(const fs::path& path, bool conditional = false) {
  std::ofstream file(path, std::ios::binary);
  file << "<html>\r\n<body lang=EN-GB link=\"#0563C1\" vlink=\"#954F72\">\r\n";
  std::size_t written = 0;
  for (std::size_t line = 0; written < kLargeSize; ++line) {
    std::ostringstream text;
    if (line % 50 == 0) {
      const char* placeholder = !conditional      ? "%telephoneNumber%"
                                : line % 100 == 0 ? "%?telephoneNumber%"
                                                  : "%?fax%";
      text << "<p class=MsoNormal><span class=AcmeGrey>Phone:\t" << placeholder << " | line " << line
           << "</span></p>  \r\n";
    } else {
      text << "<p class=MsoNormal><span style='font-size:10.0pt;color:#595959'>Line " << line
           << " of the signature, in plain words</span></p>\r\n";
    }
    file << text.str();
    written += text.str().size();
  }
  file << "</body>\r\n</html>\r\n";
}

// Writes one line of about kLongLineSize bytes, %telephoneNumber% in its middle.
void WriteLongLine(const fs::path& path) {
  std::ofstream file(path, std::ios::binary);
  const std::string half(kLongLineSize / 2, 'x');
  file << "<p>" << half << "%telephoneNumber%" << half << "</p>";
}

struct Setup {
  TempDir folder;
  fs::path conditionalMaster;  // the large file with conditional placeholders
  std::string signatures;
  fs::path master;
  fs::path longLine;

  Setup() {
    setenv("XDG_DATA_HOME", folder.sub("data").c_str(), 1);
    signatures = signature::SignatureFolder("");
    fs::create_directories(signatures);
    conditionalMaster = folder.path() / "large_conditional.htm";
    WriteLargeSignature(conditionalMaster, true);
    master = folder.path() / "large.htm";
    WriteLargeSignature(master);
    longLine = folder.path() / "long.htm";
    WriteLongLine(longLine);
  }

  // Rewrites the deployed files of the signature `name` as an update run does, with
  // `values` standing for "VALUE-" switches and a directory that knows nothing (and no
  // photo).
  void Rewrite(const std::string& name, const std::map<std::string, std::string>& values) {
    const TDefaultsFile defaults(folder.sub("Pennrove.ini"));
    const auto valueSwitch = [&](const std::string& placeholder) -> std::optional<std::string> {
      const auto found = values.find(placeholder);
      return found == values.end() ? std::nullopt : std::optional(found->second);
    };
    const auto noDirectory = [](const std::string&) { return std::string(); };
    for (const char* extension : signature::kSignatureExtensions) {
      const std::string file = signatures + name + extension;
      if (!fs::exists(file)) continue;
      signature::RewriteFile(
          file, buffer,
          [&](const std::string& placeholder) {
            return signature::ResolveValue(placeholder, valueSwitch, noDirectory, defaults);
          },
          [](const std::string&) -> const signature::Picture* { return nullptr; });
    }
  }

  void RewriteLarge() {
    fs::copy_file(master, signatures + "large.htm", fs::copy_options::overwrite_existing);
    Rewrite("large", {{"telephoneNumber", "+44 20 7946 0001"}});
  }

  void RewriteLongLine() {
    fs::copy_file(longLine, signatures + "long.htm", fs::copy_options::overwrite_existing);
    Rewrite("long", {{"telephoneNumber", "+44 20 7946 0001"}});
  }

  LineBuffer buffer;
};

void BM_RewriteLargeHtm(benchmark::State& state, Setup* setup, double peakKilobytes) {
  const auto size = static_cast<std::int64_t>(fs::file_size(setup->master));
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(setup->master, setup->signatures + "large.htm", fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    setup->Rewrite("large", {{"telephoneNumber", "+44 20 7946 0001"}});
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["peak_MB"] = peakKilobytes * 1024 / 1e6;
  state.counters["peak_per_file_size"] = peakKilobytes * 1024 / static_cast<double>(size);
}

void BM_RewriteLongLine(benchmark::State& state, Setup* setup, double peakKilobytes) {
  const auto size = static_cast<std::int64_t>(fs::file_size(setup->longLine));
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(setup->longLine, setup->signatures + "long.htm", fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    setup->Rewrite("long", {{"telephoneNumber", "+44 20 7946 0001"}});
  }
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["peak_MB"] = peakKilobytes * 1024 / 1e6;
  state.counters["peak_per_file_size"] = peakKilobytes * 1024 / static_cast<double>(size);
}

void BM_DeployAndRewriteSample(benchmark::State& state, Setup* setup) {
  const std::map<std::string, std::string> values = {{"displayName", "Jane Doe"},
                                                     {"title", "Engineer"},
                                                     {"department", "R&D"},
                                                     {"company", "Acme Ltd"},
                                                     {"telephoneNumber", "+44 20 7946 0001"},
                                                     {"mobile", "+44 7700 900123"},
                                                     {"mail", "jdoe@corp.example"},
                                                     {"streetAddress", "1 Example Street"},
                                                     {"l", "Springfield"},
                                                     {"postalCode", "AB1 2CD"}};
  std::int64_t bytes = 0;
  for (const char* extension : {".htm", ".rtf", ".txt"}) {
    bytes += static_cast<std::int64_t>(
        fs::file_size(PENNROVE_SOURCE_DIR "/examples/acme/acme" + std::string(extension)));
  }
  for (auto _ : state) {
    signature::StagedSignature(PENNROVE_SOURCE_DIR "/examples/acme", setup->signatures).Commit();
    setup->Rewrite("acme", values);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The large file in its conditional version, whose placeholders are %?name% (half of
// them empty, their paragraphs removed). Goal: within 1.5x of RewriteLargeHtm's time,
// printed as a ratio at the end.
void BM_RewriteLargeConditionalHtm(benchmark::State& state, Setup* setup) {
  const auto size = static_cast<std::int64_t>(fs::file_size(setup->conditionalMaster));
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(setup->conditionalMaster, setup->signatures + "large.htm",
                  fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    setup->Rewrite("large", {{"telephoneNumber", "+44 20 7946 0001"}});
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// A plain-text signature whose one long line holds state.range(0) conditional
// placeholders, every other one empty: the unit of each is that line. Goal: the time
// per placeholder does not grow with their number.
void BM_RewriteConditionalsOnOneLine(benchmark::State& state, Setup* setup) {
  const fs::path master = setup->folder.path() / "one_line.txt";
  {
    std::ofstream file(master, std::ios::binary);
    file << "Jane Doe\r\n";
    for (std::int64_t i = 0; i < state.range(0); ++i) file << (i % 2 == 0 ? "%?x% " : "%?fax% ");
    file << "\r\nAcme Ltd\r\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(master, setup->signatures + "one_line.txt", fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    setup->Rewrite("one_line", {{"x", "value"}});
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
  Setup setup;
  double peakKilobytes = -1;
  if (ResetHighWaterMark()) {
    const long before = StatusKilobytes("VmRSS");
    setup.RewriteLarge();
    peakKilobytes = static_cast<double>(StatusKilobytes("VmHWM") - before);
  }
  double longLinePeakKilobytes = -1;
  if (ResetHighWaterMark()) {
    const long before = StatusKilobytes("VmRSS");
    setup.RewriteLongLine();
    longLinePeakKilobytes = static_cast<double>(StatusKilobytes("VmHWM") - before);
  }
  benchmark::RegisterBenchmark("RewriteLargeHtm", BM_RewriteLargeHtm, &setup, peakKilobytes)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RewriteLongLine", BM_RewriteLongLine, &setup, longLinePeakKilobytes)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DeployAndRewriteSample", BM_DeployAndRewriteSample, &setup)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("RewriteLargeConditionalHtm", BM_RewriteLargeConditionalHtm, &setup)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RewriteConditionalsOnOneLine", BM_RewriteConditionalsOnOneLine, &setup)
      ->Arg(5000)
      ->Arg(20000)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times();
  if (times.count("RewriteLargeConditionalHtm") && times.count("RewriteLargeHtm") &&
      times.at("RewriteLargeHtm").real > 0) {
    std::printf("RewriteLargeConditionalHtm / RewriteLargeHtm: %.3fx wall clock (target at most 1.5x)\n",
                times.at("RewriteLargeConditionalHtm").real / times.at("RewriteLargeHtm").real);
  }
  benchmark::Shutdown();
  return 0;
}
