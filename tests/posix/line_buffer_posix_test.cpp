// LineBuffer where only POSIX can show it: a save that fails half-way through writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "signature/line_buffer.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Saves with the file-size limit of the process set to `limit` bytes and exits at once
// (no static destructors: they belong to the parent test process, which owns the test
// directory server): 3 when
// the save threw and `path` still exists, 4 when it threw and `path` is gone, 0 when it
// did not throw.
[[noreturn]] void SaveUnderFileSizeLimit(const LineBuffer& buffer, const std::string& path, rlim_t limit) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit size{limit, limit};
  setrlimit(RLIMIT_FSIZE, &size);
  try {
    buffer.SaveToFile(path);
  } catch (const std::runtime_error& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    std::_Exit(fs::exists(path) ? 3 : 4);
  }
  std::_Exit(0);
}

// The write itself fails half-way (the file-size limit of the process is reached): run
// in a child process so that the limit ends with it.
TEST(LineBuffer, SaveThatFailsWhileWritingLeavesTheOldFileWhole) {
  TempDir folder;
  const std::string path = folder.sub("acme.htm");
  const std::string old = "<html>old signature</html>\r\n";
  WriteFile(path, std::string(200000, 'x') + "\n");
  LineBuffer big;
  big.LoadFromFile(path);
  WriteFile(path, old);
  EXPECT_EXIT(SaveUnderFileSizeLimit(big, path, 50000), ::testing::ExitedWithCode(3),
              "Could not write signature file .*acme.htm");
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
