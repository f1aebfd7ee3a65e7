// An update either completes or leaves the user's signature as it was: runs of the
// built program that fail at each stage, that are killed halfway, that meet leftovers
// of earlier runs, and templates that hold links.
//
// The tests run as root on the build machine, where file permissions stop nobody. A
// run that must meet a permission it lacks therefore runs as the user "nobody", in a
// test folder handed over to that user; a full disk is a file-size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that writing fails with EFBIG).
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "support/posix/data_home.h"
#include "support/posix/run_program_posix.h"
#include "support/slapd_server.h"

namespace fs = std::filesystem;

namespace {

// Every file below `folder` with its content, by relative path; folders as "name/".
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) {
      files[name + "@"] = fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      files[name + "/"] = "";
    } else {
      files[name] = ReadFile(entry.path());
    }
  }
  return files;
}

// The work entries (".pennrove-" in their names) anywhere below `folder`.
std::vector<std::string> WorkEntries(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find(".pennrove-") != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

// The identifier of a process that has ended.
pid_t EndedProcessId() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

class StagedUpdateRun : public testing::Test {
 protected:
  StagedUpdateRun() {
    WriteTemplate("new");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n");
  }

  // A template whose every file shows which version it is.
  void WriteTemplate(const std::string& version) {
    fs::remove_all(templateDir_);
    WriteFile(templateDir_ / "acme.htm", "<p>" + version + " %displayName%</p>\n");
    WriteFile(templateDir_ / "acme.rtf", "{\\rtf1 " + version + " %title%\\par}\n");
    WriteFile(templateDir_ / "acme.txt", version + " %company%\n");
    WriteFile(templateDir_ / "acme_files" / "image001.png", version + " picture");
  }

  std::map<std::string, std::string> Environment() const {
    return {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}};
  }

  std::vector<std::string> Arguments(std::vector<std::string> more = {}) const {
    std::vector<std::string> arguments = {"/PATH:" + templateDir_.string(), "/DOMAIN:" + address_};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  ProgramResult Run(std::vector<std::string> more = {}) {
    return RunProgram(PENNROVE_EXE, Arguments(std::move(more)), Environment());
  }

  fs::path Signatures() const { return home_.data() / "microsoft" / "signatures"; }
  fs::path Root() const { return home_.data().parent_path(); }

  DataHome home_;
  fs::path templateDir_ = home_.home() / "templates" / "acme";
  std::string address_ = TestDirectory().Address();
};

// Runs as "nobody" when this process is root, after handing the test folder over to
// that user, so that permissions bind; otherwise as this user.
void BecomeUnprivileged() {
  if (geteuid() != 0) return;
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
      setuid(nobody->pw_uid) != 0)
    _exit(126);
}

void HandOverToUnprivileged(const fs::path& root) {
  if (geteuid() != 0) return;
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  ASSERT_EQ(chown(root.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    ASSERT_EQ(lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0) << entry.path();
  }
}

// A file-size limit of `bytes`: writing beyond it fails as on a full disk.
std::function<void()> DiskFullAfter(rlim_t bytes) {
  return [bytes] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  };
}

struct FaultCase {
  const char* name;
  std::function<void()> arrange;  // after the first (complete) run
  std::vector<std::string> switches;
  std::function<void()> prepare;  // in the program's process
  const char* errorStart;
};

TEST_F(StagedUpdateRun, AFailureAtAnyStageLeavesTheLiveSignatureByteIdentical) {
  const std::string big(100 * 1024, 'x');
  const std::vector<FaultCase> cases = {
      {"unreadable template file",
       [this] {
         HandOverToUnprivileged(Root());
         fs::permissions(templateDir_ / "acme.rtf", fs::perms::none);
       },
       {},
       BecomeUnprivileged,
       "ERROR: Could not open signature file "},  // read for its placeholder names first
      {"read-only signature folder",
       [this] {
         HandOverToUnprivileged(Root());
         fs::permissions(Signatures(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       {},
       BecomeUnprivileged,
       "ERROR: Could not create "},
      {"a file that cannot be renamed into place (a folder stands there)",
       [this] {
         fs::remove(Signatures() / "acme.txt");
         WriteFile(Signatures() / "acme.txt" / "keep", "a folder of the user's");
       },
       {},
       [] {},
       "ERROR: Could not move "},
      {"disk full while copying the template",
       [this] { WriteFile(templateDir_ / "acme_files" / "large.bin", std::string(512 * 1024, 'L')); },
       {},
       DiskFullAfter(256 * 1024),
       "ERROR: Could not copy "},
      {"disk full while saving a rewritten file",
       [this] { WriteFile(templateDir_ / "acme.htm", Repeat("<p>%big%</p>\n", 10)); },
       {"/VALUE-big:" + big},
       DiskFullAfter(256 * 1024),
       "ERROR: Could not write signature file "},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Signatures());
    WriteTemplate("old");
    ASSERT_EQ(Run().exitCode, 0);
    WriteTemplate("new");
    c.arrange();
    const auto before = Snapshot(Signatures());

    const ProgramResult result =
        RunPreparedProgram(PENNROVE_EXE, Arguments(c.switches), Environment(), c.prepare);
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back().rfind(c.errorStart, 0), 0u) << result.lines.back();
    EXPECT_EQ(Snapshot(Signatures()), before);
    EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});
    fs::permissions(Signatures(), fs::perms::owner_all);
  }
}

// Starts an update and kills it after `delay`; returns whether it was still running.
bool KillUpdateAfter(const std::string& program, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, std::chrono::microseconds delay) {
  const pid_t child = fork();
  if (child == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    freopen("/dev/null", "w", stdout);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::this_thread::sleep_for(delay);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

TEST_F(StagedUpdateRun, AKilledUpdateLeavesEachFileOldOrNewAndTheNextRunCompletes) {
  // Large enough that a run takes a while: a 10 MB page with a placeholder on every
  // line, rich and plain text of some MB, a companion folder of several files. The
  // values come from the command line, so that the run's time goes to the files.
  const std::vector<std::string> values = {"/VALUE-displayName:Jo Doe", "/VALUE-title:Tester",
                                           "/VALUE-company:Acme Ltd"};
  const auto write = [&](const std::string& version) {
    fs::remove_all(templateDir_);
    WriteFile(templateDir_ / "acme.htm",
              Repeat("<p>" + version + " %displayName% and some more text</p>\n", 250000));
    WriteFile(templateDir_ / "acme.rtf", Repeat("{\\rtf1 " + version + " %title%\\par}\n", 100000));
    WriteFile(templateDir_ / "acme.txt", Repeat(version + " %company%\r", 50000));
    for (int i = 0; i < 5; ++i)
      WriteFile(templateDir_ / "acme_files" / ("part" + std::to_string(i)), Repeat(version, 100000));
  };
  write("old");
  ASSERT_EQ(Run(values).exitCode, 0);
  const auto old = Snapshot(Signatures());
  write("new");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Run(values).exitCode, 0);
  const auto full =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const auto fresh = Snapshot(Signatures());
  ASSERT_NE(old.at("acme.htm"), fresh.at("acme.htm"));

  // Back to the old signature, then updates killed at moments spread over a run.
  write("old");
  ASSERT_EQ(Run(values).exitCode, 0);
  write("new");
  constexpr int kMoments = 16;
  int killed = 0;
  for (int moment = 0; moment < kMoments; ++moment) {
    const auto delay = full * moment / kMoments;
    killed += KillUpdateAfter(PENNROVE_EXE, Arguments(values), Environment(), delay);
    const auto now = Snapshot(Signatures());
    for (const auto& [name, content] : fresh) {
      const bool isWork = name.find(".pennrove-") != std::string::npos;
      if (isWork) continue;
      const auto live = now.find(name);
      if (live == now.end()) {
        // Only a companion folder between its two renames may be away, and then a
        // ready folder holds it for the next run.
        EXPECT_EQ(name.rfind("acme_files", 0), 0u)
            << name << " missing after a kill at " << delay.count() << " us";
        continue;
      }
      EXPECT_TRUE(live->second == content || live->second == old.at(name))
          << name << " is neither old nor new after a kill at " << delay.count() << " us";
    }
    // A companion folder is moved whole: its files are all of one version.
    std::set<std::string> versions;
    for (const auto& [name, content] : now) {
      if (name.rfind("acme_files/part", 0) == 0) versions.insert(content.substr(0, 3));
    }
    EXPECT_LE(versions.size(), 1u);
  }
  EXPECT_GT(killed, kMoments / 2) << "most kills should hit a running update";

  const ProgramResult next = Run(values);
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_EQ(Snapshot(Signatures()), fresh);
  EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});
}

TEST_F(StagedUpdateRun, LeftoversOfEndedRunsAreClearedAndThoseOfRunningOnesKept) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::string ended = std::to_string(EndedProcessId());
  const std::string running = std::to_string(getpid());
  const fs::path registry = home_.RegistryFile("HKEY_CURRENT_USER").parent_path();
  // Of an ended run: a half-built staging folder, a temporary file, a folder thrown
  // aside, and a ready folder whose plain text had not yet gone live.
  WriteFile(Signatures() / (".pennrove-staging-" + ended + "-1") / "acme.htm", "half");
  WriteFile(Signatures() / ("acme.htm.pennrove-" + ended + "-2.tmp"), "half");
  WriteFile(Signatures() / (".pennrove-trash-" + ended + "-3") / "image001.png", "old");
  WriteFile(Signatures() / (".pennrove-ready-" + ended + "-4") / "acme.txt", "ready and complete\r\n");
  WriteFile(registry / ("HKEY_CURRENT_USER.reg.pennrove-" + ended + "-5.tmp"), "half");
  // Of a run still going (this test), and names that only look alike.
  const std::vector<fs::path> kept = {
      Signatures() / (".pennrove-staging-" + running + "-6") / "acme.htm",
      registry / ("HKEY_CURRENT_USER.reg.pennrove-" + running + "-7.tmp"),
      Signatures() / ("acme.htm.pennrove-" + ended + "-8.tmp.bak"),
      Signatures() / ("acme.pennrove-" + ended + ".tmp"),
      Signatures() / (".pennrove-staging-x" + ended + "-9"),
  };
  for (const fs::path& path : kept) WriteFile(path, "keep");

  ASSERT_EQ(Run({"/VALUE-company:Later Ltd"}).exitCode, 0);
  EXPECT_EQ(ReadFile(Signatures() / "acme.txt"), "new Later Ltd\r\n");
  for (const fs::path& path : kept) EXPECT_EQ(ReadFile(path), "keep") << path;
  std::vector<std::string> expected = {kept[0].parent_path().string()};
  for (std::size_t i = 1; i < kept.size(); ++i) expected.push_back(kept[i].string());
  std::vector<std::string> left = WorkEntries(Root());
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(StagedUpdateRun, ALeftoverReadyFolderIsCompletedBeforeTheUpdate) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::string ended = std::to_string(EndedProcessId());
  WriteFile(Signatures() / (".pennrove-ready-" + ended + "-1") / "other.htm", "another signature, complete");
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(ReadFile(Signatures() / "other.htm"), "another signature, complete");
  EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});
}

struct LinkCase {
  const char* name;
  fs::path link;    // inside the template
  fs::path target;  // where it points
};

TEST_F(StagedUpdateRun, ATemplateHoldingALinkIsRefusedWithNothingCopied) {
  ASSERT_EQ(Run().exitCode, 0);
  const fs::path outside = home_.home() / "secret";
  WriteFile(outside, "private key");
  const std::vector<LinkCase> cases = {
      {"to a file outside, as the plain text", templateDir_ / "acme.txt", outside},
      {"to a file outside, in the companion folder", templateDir_ / "acme_files" / "id_rsa", outside},
      {"to the template folder itself", templateDir_ / "acme_files" / "loop", templateDir_},
      {"to the signature folder", templateDir_ / "signatures", Signatures()},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTemplate("new");
    fs::remove(c.link);
    fs::create_symlink(c.target, c.link);
    const auto before = Snapshot(Signatures());
    const ProgramResult result = Run({"/VALUE-displayName:Changed"});
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back(), "ERROR: Template holds a link: " + c.link.string());
    EXPECT_EQ(Snapshot(Signatures()), before);
    EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});
  }
}

}  // namespace
