// Loading and saving a 40 MB signature file through LineBuffer with each line-end
// style (LF, CR LF, CR alone) and as one single line of 40 MB. Target: the same
// throughput for all four within a factor of 1.5, since finding line ends must take
// linear time whatever the style. Speed: bytes loaded and saved per second
// (SetBytesProcessed). The files are generated once on disk before timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "signature/line_buffer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kSize = 40 * 1024 * 1024;

struct Style {
  const char* name;
  const char* lineEnd;  // nullptr: one line without any line end
};

constexpr Style kStyles[] = {{"LF", "\n"}, {"CRLF", "\r\n"}, {"CR", "\r"}, {"OneLine", nullptr}};

// Writes about kSize bytes of web-page text: lines of about 80 characters ended by
// `lineEnd`, or all of it as one line.
void WriteSample(const fs::path& path, const char* lineEnd) {
  std::ofstream file(path, std::ios::binary);
  const std::string text = "<p class=MsoNormal><span style='font-size:10.0pt;color:#595959'>Line</span></p>";
  std::string chunk;
  for (int i = 0; i < 1024; ++i) chunk += text + (lineEnd != nullptr ? lineEnd : "");
  for (std::size_t written = 0; written < kSize; written += chunk.size()) file << chunk;
}

class Samples {
 public:
  Samples() {
    for (const Style& style : kStyles) WriteSample(Path(style.name), style.lineEnd);
  }
  fs::path Path(const std::string& name) const { return dir_.path() / (name + ".htm"); }

 private:
  TempDir dir_;
};

void BM_LoadAndSave(benchmark::State& state, const Samples* samples, std::string name) {
  const std::string source = samples->Path(name).string();
  const std::string target = source + ".out";
  const auto bytes = static_cast<std::int64_t>(fs::file_size(source));
  LineBuffer buffer;
  for (auto _ : state) {
    buffer.Clear();
    buffer.LoadFromFile(source);
    buffer.SaveToFile(target);
  }
  state.counters["lines"] = static_cast<double>(buffer.Count());
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const Samples samples;
  for (const Style& style : kStyles) {
    benchmark::RegisterBenchmark((std::string("LoadAndSave40MB/") + style.name).c_str(), BM_LoadAndSave,
                                 &samples, std::string(style.name))
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
