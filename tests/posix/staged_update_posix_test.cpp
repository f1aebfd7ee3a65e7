// An update either completes or leaves the user's signature as it was: runs of the
// built program that fail at each stage, that are killed at each step, that run at
// once or meet leftovers of earlier runs (also of runs they cannot see), and templates
// that hold links or exceed the bounds.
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
#include <sstream>
#include <thread>

#include "platform/leftovers.h"
#include "signature/staged_signature.h"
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

// A template whose every file shows which version it is.
void WriteTemplateAt(const fs::path& folder, const std::string& version) {
  fs::remove_all(folder);
  WriteFile(folder / "acme.htm", "<p>" + version + " %displayName%</p>\n");
  WriteFile(folder / "acme.rtf", "{\\rtf1 " + version + " %title%\\par}\n");
  WriteFile(folder / "acme.txt", version + " %company%\n");
  WriteFile(folder / "acme_files" / "image001.png", version + " picture");
  WriteFile(folder / "acme_files" / "image002.png", version + " picture");
}

class StagedUpdateRun : public testing::Test {
 protected:
  StagedUpdateRun() {
    WriteTemplate("new");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Other]\r\n");
  }

  void WriteTemplate(const std::string& version) { WriteTemplateAt(templateDir_, version); }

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
       // The unprivileged user has no directory entry: the values are given.
       {"/VALUE-displayName:Jo", "/VALUE-company:Acme", "/VALUE-title:Boss"},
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
      {"a folder in the template where the live entry is a file",
       [this] {
         fs::remove(templateDir_ / "acme.txt");
         WriteFile(templateDir_ / "acme.txt" / "inside", "a folder of the template's");
       },
       {},
       [] {},
       "ERROR: Could not move "},
      {"a template folder 33 levels deep",
       [this] {
         fs::path deep = templateDir_ / "acme_files";
         for (int level = 2; level <= 33; ++level) deep /= "d";
         WriteFile(deep / "deepest.png", "deep");
       },
       {},
       [] {},
       "ERROR: Template folder is nested too deeply: "},
      {"a template file over 64 MB",
       [this] {
         WriteFile(templateDir_ / "acme_files" / "huge.bin", "");
         fs::resize_file(templateDir_ / "acme_files" / "huge.bin", 64 * 1024 * 1024 + 1);
       },
       {},
       [] {},
       "ERROR: Template file is larger than 64 MB: "},
      {"a template entry named like the program's own work",
       [this] { WriteFile(templateDir_ / ".pennrove-ready-x", "of the template"); },
       {},
       [] {},
       "ERROR: Template holds a name kept for the program's own work: "},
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
    EXPECT_EQ(WorkEntries(home_.data()), std::vector<std::string>{});
    fs::permissions(Signatures(), fs::perms::owner_all);
  }
}

// One version of the signature against another: every entry of `fresh` is in `now` as
// it is in `old` or in `fresh`, and the files of the companion folder are all of one
// version. Entries of work folders are not looked at. An entry may be away only when
// `mayBeAway`, and then a ready folder still holds it.
void ExpectOldOrNew(const std::map<std::string, std::string>& now,
                    const std::map<std::string, std::string>& old,
                    const std::map<std::string, std::string>& fresh, bool mayBeAway) {
  const auto isWork = [](const std::string& name) { return name.find(".pennrove-") != std::string::npos; };
  for (const auto& [name, content] : fresh) {
    if (isWork(name)) continue;
    const auto live = now.find(name);
    if (live == now.end()) {
      const std::string inReady = "/" + name;
      const bool held = std::any_of(now.begin(), now.end(), [&](const auto& entry) {
        return entry.first.rfind(".pennrove-ready-", 0) == 0 && entry.first.ends_with(inReady);
      });
      EXPECT_TRUE(mayBeAway && held) << name << " is missing";
      continue;
    }
    EXPECT_TRUE(live->second == content || live->second == old.at(name)) << name << " is neither old nor new";
  }
  std::set<std::string> versions;
  for (const auto& [name, content] : now) {
    if (name.rfind("acme_files/image", 0) == 0) versions.insert(content.substr(0, 3));
  }
  EXPECT_LE(versions.size(), 1u) << "the companion folder mixes versions";
}

// The bounds themselves are allowed: folders 32 levels deep and a file of 64 MB.
TEST_F(StagedUpdateRun, ATemplateAtItsBoundsIsDeployed) {
  fs::path deep = "acme_files";
  for (int level = 2; level <= 32; ++level) deep /= "d";
  WriteFile(templateDir_ / deep / "deepest.png", "deep");
  WriteFile(templateDir_ / "acme_files" / "large.bin", "");
  fs::resize_file(templateDir_ / "acme_files" / "large.bin", 64 * 1024 * 1024);
  const ProgramResult result = Run();
  EXPECT_EQ(result.exitCode, 0) << (result.lines.empty() ? "" : result.lines.back());
  EXPECT_EQ(ReadFile(Signatures() / deep / "deepest.png"), "deep");
  EXPECT_EQ(fs::file_size(Signatures() / "acme_files" / "large.bin"), 64u * 1024 * 1024);
}

// Puts back the files and folders of a snapshot, in place of what `folder` holds.
void Restore(const fs::path& folder, const std::map<std::string, std::string>& snapshot) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, content] : snapshot) {
    if (name.ends_with("/")) {
      fs::create_directories(folder / name);
    } else {
      WriteFile(folder / name, content);
    }
  }
}

// A step of an update at which a run is killed: the N-th call of each of `calls`, for
// N = 1, 2, ... until a run completes.
struct StepFault {
  const char* name;
  const char* calls;
  std::vector<std::string> tracerOptions;  // more tampering, e.g. a file system that cannot exchange
  bool mayBeAway;                          // a companion folder may be away until the next run
};

// Kills runs at each step of `fault` in a signature folder of its own, each after the
// signature was put back to `old`, and checks what each kill leaves and that the next
// run, with the directory or without, makes it whole.
void KillAtEachStep(const StepFault& fault, const std::map<std::string, std::string>& old,
                    const std::map<std::string, std::string>& fresh, const std::string& address) {
  const TempDir lane;
  const fs::path templateDir = lane.path() / "templates" / "acme";
  const fs::path signatures = lane.path() / "data" / "microsoft" / "signatures";
  const std::map<std::string, std::string> environment = {{"HOME", lane.sub("home")},
                                                          {"XDG_DATA_HOME", lane.sub("data")}};
  WriteTemplateAt(templateDir, "new");
  const std::vector<std::string> reached = {"/PATH:" + templateDir.string(), "/DOMAIN:" + address};
  const std::vector<std::string> refused = {"/PATH:" + templateDir.string(), "/DOMAIN:127.0.0.1:1"};
  for (int step = 1; step <= 100; ++step) {
    SCOPED_TRACE(std::string(fault.name) + ", killed at call " + std::to_string(step));
    Restore(signatures, old);
    std::vector<std::string> traced = {"-f", "-o", "/dev/null"};
    traced.insert(traced.end(), fault.tracerOptions.begin(), fault.tracerOptions.end());
    const std::string kill =
        "inject=" + std::string(fault.calls) + ":signal=SIGKILL:when=" + std::to_string(step);
    traced.insert(traced.end(), {"-e", kill, PENNROVE_EXE});
    traced.insert(traced.end(), reached.begin(), reached.end());
    // LeakSanitizer cannot look at a traced process: in the sanitizer build it would
    // fail every traced run that completes.
    std::map<std::string, std::string> tracedEnvironment = environment;
    tracedEnvironment["ASAN_OPTIONS"] = "detect_leaks=0";
    const ProgramResult killed = RunProgram("/usr/bin/strace", traced, tracedEnvironment);
    if (killed.exitCode == 0) {
      EXPECT_EQ(Snapshot(signatures), fresh);
      EXPECT_GT(step, 1) << "no run was killed";
      return;
    }
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
    ExpectOldOrNew(Snapshot(signatures), old, fresh, fault.mayBeAway);

    // The next run makes the signature whole: one that cannot reach the directory
    // before it fails, one that can by deploying the new one.
    if (step % 2 == 1) {
      const ProgramResult next = RunProgram(PENNROVE_EXE, refused, environment);
      EXPECT_EQ(next.exitCode, 1);
      ASSERT_FALSE(next.lines.empty());
      EXPECT_EQ(next.lines.back().rfind("ERROR: Could not connect to directory", 0), 0u) << next.lines.back();
      ExpectOldOrNew(Snapshot(signatures), old, fresh, false);
      EXPECT_EQ(WorkEntries(signatures), std::vector<std::string>{});
    } else {
      EXPECT_EQ(RunProgram(PENNROVE_EXE, reached, environment).exitCode, 0);
      EXPECT_EQ(Snapshot(signatures), fresh);
      EXPECT_EQ(WorkEntries(lane.path()), std::vector<std::string>{});
    }
  }
  ADD_FAILURE() << fault.name << ": no run completed";
}

// Runs stopped at every step by the tracer (a real SIGKILL at the N-th call), each
// fault in a signature folder of its own, side by side.
TEST_F(StagedUpdateRun, AnUpdateKilledAtAnyStepLeavesEachFileOldOrNewAndTheNextRunCompletes) {
  const std::vector<std::string> noExchange = {"-e", "inject=renameat2:error=EINVAL"};
  const std::vector<StepFault> faults = {
      {"each rename", "rename,renameat", {}, false},
      {"the exchange of the companion folder", "renameat2", {}, false},
      {"each removal", "unlink,unlinkat,rmdir", {}, false},
      {"each write", "write,pwrite64,fsync,fdatasync", {}, false},
      {"each rename where the file system cannot exchange", "rename,renameat", noExchange, true},
      {"each removal where the file system cannot exchange", "unlink,unlinkat,rmdir", noExchange, true},
  };
  WriteTemplate("old");
  ASSERT_EQ(Run().exitCode, 0);
  const auto old = Snapshot(Signatures());
  WriteTemplate("new");
  ASSERT_EQ(Run().exitCode, 0);
  const auto fresh = Snapshot(Signatures());
  ASSERT_NE(old.at("acme_files/image001.png"), fresh.at("acme_files/image001.png"));

  std::vector<std::thread> lanes;
  for (const StepFault& fault : faults)
    lanes.emplace_back([&, fault] { KillAtEachStep(fault, old, fresh, address_); });
  for (std::thread& lane : lanes) lane.join();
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

// The same promise against a kill from outside, at moments spread over a run.
TEST_F(StagedUpdateRun, AnUpdateKilledFromOutsideLeavesEachFileOldOrNew) {
  WriteTemplate("old");
  ASSERT_EQ(Run().exitCode, 0);
  const auto old = Snapshot(Signatures());
  WriteTemplate("new");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(Run().exitCode, 0);
  const auto full =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const auto fresh = Snapshot(Signatures());
  int killed = 0;
  for (int moment = 0; moment < 8; ++moment) {
    WriteTemplate("old");
    ASSERT_EQ(Run().exitCode, 0);
    WriteTemplate("new");
    killed += KillUpdateAfter(PENNROVE_EXE, Arguments(), Environment(), full * moment / 8);
    ExpectOldOrNew(Snapshot(Signatures()), old, fresh, false);
  }
  EXPECT_GT(killed, 0);
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(Snapshot(Signatures()), fresh);
  EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});
}

TEST_F(StagedUpdateRun, ConcurrentRunsTakeTurnsAndOneRunsWholeSignatureRemains) {
  ASSERT_EQ(Run().exitCode, 0);
  const auto values = [](int run) {
    const std::string who = "Run " + std::to_string(run);
    return std::vector<std::string>{"/VALUE-displayName:" + who, "/VALUE-title:" + who,
                                    "/VALUE-company:" + who};
  };
  constexpr int kRuns = 8;
  std::vector<ProgramResult> results(kRuns);
  std::vector<std::thread> runs;
  for (int run = 0; run < kRuns; ++run) runs.emplace_back([&, run] { results[run] = Run(values(run)); });
  for (std::thread& run : runs) run.join();
  for (const ProgramResult& result : results) {
    EXPECT_EQ(result.exitCode, 0) << (result.lines.empty() ? "" : result.lines.back());
  }
  const auto after = Snapshot(Signatures());
  EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});

  // The plain text names the run whose signature is live; that run alone gives the rest.
  const std::string text = after.at("acme.txt");
  const std::size_t number = text.find("Run ");
  ASSERT_NE(number, std::string::npos) << text;
  ASSERT_EQ(Run(values(text[number + 4] - '0')).exitCode, 0);
  EXPECT_EQ(Snapshot(Signatures()), after);
}

// Whether process `id` waits for the turn of `folder`: it holds the folder's lock file
// open (it tries the lock again and again) while another has it.
bool WaitsForALock(pid_t id, const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(id) + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error) == folder / ".pennrove-lock") return true;
  }
  return false;
}

// A turn held longer than the wait ends the run that waits, with nothing touched.
TEST_F(StagedUpdateRun, ATurnHeldTooLongEndsTheWaitWithAnError) {
  ASSERT_EQ(Run().exitCode, 0);
  const signature::SignatureFolderTurn held(Signatures().string() + "/");
  const auto before = Snapshot(Signatures());
  try {
    const signature::SignatureFolderTurn waiting(Signatures().string() + "/", std::chrono::seconds(2));
    ADD_FAILURE() << "took a turn another holds";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Another run of pennrove has held the signature folder for 2 seconds");
  }
  EXPECT_EQ(Snapshot(Signatures()), before);
}

TEST_F(StagedUpdateRun, ARunWaitsWhileAnotherHasItsTurnInTheSignatureFolder) {
  ASSERT_EQ(Run().exitCode, 0);
  WriteTemplate("changed");
  pid_t run = -1;
  {
    const signature::SignatureFolderTurn turn(Signatures().string() + "/");
    const auto before = Snapshot(Signatures());
    run = fork();
    if (run == 0) {
      for (const auto& [name, value] : Environment()) setenv(name.c_str(), value.c_str(), 1);
      freopen("/dev/null", "w", stdout);
      const std::vector<std::string> arguments = Arguments();
      execl(PENNROVE_EXE, PENNROVE_EXE, arguments[0].c_str(), arguments[1].c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    bool waits = false;
    for (int poll = 0; poll < 500 && !waits; ++poll) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      waits = WaitsForALock(run, Signatures());
    }
    EXPECT_TRUE(waits) << "the run did not wait for its turn";
    EXPECT_EQ(Snapshot(Signatures()), before);
  }
  int status = 0;
  waitpid(run, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(Signatures() / "acme_files" / "image001.png"), "changed picture");
}

// Field `field` (counted from 1) of /proc/<id>/stat, and the number of the process-id
// namespace of a process ("self" or an identifier).
std::string StatField(pid_t id, int field) {
  const std::string stat = ReadFile("/proc/" + std::to_string(id) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string value;
  for (int i = 3; i <= field; ++i) fields >> value;
  return value;
}

std::string NamespaceNumber(const std::string& process) {
  const std::string link = fs::read_symlink("/proc/" + process + "/ns/pid").string();
  return link.substr(link.find('[') + 1, link.find(']') - link.find('[') - 1);
}

// This machine's part of a work name, as this process's own work names carry it.
std::string ThisHost() {
  std::string who = platform::WorkFolderName("x").substr(std::string(".pennrove-x-").size());
  for (int field = 0; field < 3; ++field) who.erase(who.rfind('-'));
  return who;
}

// A signature folder shared by runs that see different processes under one identifier
// (two machines, or here two process-id namespaces of one): a run never removes the
// work of a run it cannot see, unless that work is a day old.
TEST_F(StagedUpdateRun, WorkOfARunInAnotherProcessIdNamespaceIsLeftAlone) {
  ASSERT_EQ(Run().exitCode, 0);
  // A process as process 1 of a namespace of its own, standing for a run there.
  const pid_t unshare = fork();
  if (unshare == 0) {
    execl("/usr/bin/unshare", "unshare", "-p", "-f", "--mount-proc", "sleep", "60",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string other;
  for (int wait = 0; wait < 200 && other.empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string children =
        ReadFile("/proc/" + std::to_string(unshare) + "/task/" + std::to_string(unshare) + "/children");
    if (!children.empty() &&
        NamespaceNumber(children.substr(0, children.find(' '))) != NamespaceNumber("self"))
      other = children.substr(0, children.find(' '));
  }
  const auto stop = [&] {
    kill(unshare, SIGKILL);
    if (!other.empty()) kill(std::stoi(other), SIGKILL);
    waitpid(unshare, nullptr, 0);
  };
  if (other.empty()) {
    stop();
    GTEST_SKIP() << "unshare -p was refused here";
  }
  // Its work names: this process's host part with the namespace's number changed.
  std::string who = ThisHost();
  who.replace(who.rfind(NamespaceNumber("self")), NamespaceNumber("self").size(), NamespaceNumber(other));
  const std::string start = StatField(std::stoi(other), 22);
  const fs::path working = Signatures() / (".pennrove-staging-" + who + "-1-" + start + "-5");
  const fs::path stale = Signatures() / (".pennrove-staging-" + who + "-1-" + start + "-6");
  WriteFile(working / "acme.htm", "being built");
  WriteFile(stale / "acme.htm", "left two days ago");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(48));

  // This run is process 1 of another namespace, started at another time.
  std::vector<std::string> arguments = {"-p", "-f", "--mount-proc", PENNROVE_EXE};
  for (const std::string& argument : Arguments()) arguments.push_back(argument);
  const ProgramResult result = RunProgram("/usr/bin/unshare", arguments, Environment());
  stop();
  EXPECT_EQ(result.exitCode, 0) << (result.lines.empty() ? "" : result.lines.back());
  EXPECT_EQ(ReadFile(working / "acme.htm"), "being built");
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(StagedUpdateRun, LeftoversOfEndedRunsAreClearedAndThoseOfRunningOnesKept) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::string host = ThisHost();
  const std::string start = StatField(getpid(), 22);
  const std::string ended = host + "-" + std::to_string(EndedProcessId()) + "-" + start;
  const std::string running = host + "-" + std::to_string(getpid()) + "-" + start;
  const std::string reused = host + "-" + std::to_string(getpid()) + "-" + start + "1";
  const std::string elsewhere = "elsewhere_3a7-" + std::to_string(EndedProcessId()) + "-" + start;
  const std::string earlierForm = std::to_string(EndedProcessId());
  const fs::path registry = home_.RegistryFile("HKEY_CURRENT_USER").parent_path();
  const auto dayOld = [](const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(25));
  };
  // Of ended runs: a half-built staging folder, a temporary file, a folder thrown
  // aside, a ready folder whose plain text had not yet gone live, a staging folder of a
  // process whose identifier a later process took, and work of another machine or of
  // the earlier name form a day old.
  WriteFile(Signatures() / (".pennrove-staging-" + ended + "-1") / "acme.htm", "half");
  WriteFile(Signatures() / ("acme.htm.pennrove-" + ended + "-2.tmp"), "half");
  WriteFile(Signatures() / (".pennrove-trash-" + ended + "-3") / "image001.png", "old");
  WriteFile(Signatures() / (".pennrove-ready-" + ended + "-4") / "other.txt", "ready and complete\r\n");
  WriteFile(registry / ("HKEY_CURRENT_USER.reg.pennrove-" + ended + "-5.tmp"), "half");
  WriteFile(Signatures() / (".pennrove-staging-" + reused + "-6") / "acme.htm", "half");
  WriteFile(Signatures() / (".pennrove-staging-" + elsewhere + "-7") / "acme.htm", "half");
  dayOld(Signatures() / (".pennrove-staging-" + elsewhere + "-7"));
  WriteFile(Signatures() / (".pennrove-ready-" + earlierForm + "-8") / "acme.txt", "a day old\r\n");
  dayOld(Signatures() / (".pennrove-ready-" + earlierForm + "-8"));
  // Of a run still going (this test), of another machine or the earlier name form
  // (younger than a day), and names that only look alike.
  const std::vector<fs::path> kept = {
      Signatures() / (".pennrove-staging-" + running + "-9") / "acme.htm",
      registry / ("HKEY_CURRENT_USER.reg.pennrove-" + running + "-10.tmp"),
      Signatures() / (".pennrove-staging-" + elsewhere + "-11") / "acme.htm",
      Signatures() / (".pennrove-staging-" + earlierForm + "-12") / "acme.htm",
      Signatures() / ("acme.htm.pennrove-" + ended + "-13.tmp.bak"),
      Signatures() / ("acme.pennrove-" + ended + ".tmp"),
      Signatures() / (".pennrove-staging-x" + ended + "-14"),
      Signatures() / (".pennrove-staging-" + host + "-x-" + start + "-15"),
      Signatures() / (".pennrove-staging-" + host + "-" + std::to_string(EndedProcessId()) + "-" + start),
      Signatures() / (".pennrove-staging-ho.st-" + std::to_string(EndedProcessId()) + "-" + start + "-16"),
  };
  for (const fs::path& path : kept) WriteFile(path, "keep");

  ASSERT_EQ(Run({"/VALUE-company:Later Ltd"}).exitCode, 0);
  EXPECT_EQ(ReadFile(Signatures() / "acme.txt"), "new Later Ltd\r\n");
  EXPECT_EQ(ReadFile(Signatures() / "other.txt"), "ready and complete\r\n");
  for (const fs::path& path : kept) EXPECT_EQ(ReadFile(path), "keep") << path;
  std::vector<std::string> expected;
  for (const fs::path& path : kept) {
    const bool inWorkFolder = path.parent_path().filename().string().starts_with(".pennrove-");
    expected.push_back(inWorkFolder ? path.parent_path().string() : path.string());
  }
  std::vector<std::string> left = WorkEntries(Root());
  std::sort(left.begin(), left.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// A leftover that cannot be removed harms no signature: the run deploys, says what
// stayed and why, and the next run tries again.
TEST_F(StagedUpdateRun, ALeftoverThatStaysIsAWarningWithItsReason) {
  ASSERT_EQ(Run().exitCode, 0);
  const fs::path leftover =
      Signatures() / (".pennrove-staging-" + ThisHost() + "-" + std::to_string(EndedProcessId()) + "-1-1");
  WriteFile(leftover / "locked" / "acme.htm", "half");
  HandOverToUnprivileged(Root());
  fs::permissions(leftover / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // The unprivileged user has no directory entry: every value is given.
  const ProgramResult result = RunPreparedProgram(
      PENNROVE_EXE, Arguments({"/VALUE-company:Later Ltd", "/VALUE-displayName:Jo", "/VALUE-title:Boss"}),
      Environment(), BecomeUnprivileged);
  fs::permissions(leftover / "locked", fs::perms::owner_all);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(Signatures() / "acme.txt"), "new Later Ltd\r\n");
  const std::string warning = "WARNING: Could not remove " + leftover.string() + ": Permission denied";
  EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), warning), 1)
      << testing::PrintToString(result.lines);
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(StagedUpdateRun, ALeftoverReadyFolderIsCompletedBeforeTheDirectoryIsAsked) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::string ended = ThisHost() + "-" + std::to_string(EndedProcessId()) + "-1";
  WriteFile(Signatures() / (".pennrove-ready-" + ended + "-1") / "other.htm", "another signature, complete");
  const ProgramResult result =
      RunProgram(PENNROVE_EXE, {"/PATH:" + templateDir_.string(), "/DOMAIN:127.0.0.1:1"}, Environment());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(ReadFile(Signatures() / "other.htm"), "another signature, complete");
  EXPECT_EQ(WorkEntries(Root()), std::vector<std::string>{});
}

// Where a folder cannot be exchanged with the live one in one step (here the new one
// comes from a ready folder that an ended run left without its record), the live
// folder is moved aside first; when the new one then cannot take its place, the live
// one is brought back under its name. The new one cannot move as it is root's, in a
// ready folder of root's with the sticky bit, and the run is "nobody's", who may still
// move the live folder into and out of that folder.
TEST_F(StagedUpdateRun, ALiveFolderMovedAsideComesBackWhenTheNewOneCannotTakeItsPlace) {
  if (geteuid() != 0)
    GTEST_SKIP() << "a folder of another user's needs root; this test runs as uid " << geteuid();
  ASSERT_EQ(Run().exitCode, 0);
  const auto before = Snapshot(Signatures());
  ASSERT_EQ(before.count("acme_files/"), 1u);
  const fs::path ready =
      Signatures() / (".pennrove-ready-" + ThisHost() + "-" + std::to_string(EndedProcessId()) + "-1-1");
  WriteFile(ready / "acme_files" / "image001.png", "newer picture");
  HandOverToUnprivileged(Root());
  for (const fs::path& path : {ready, ready / "acme_files", ready / "acme_files" / "image001.png"})
    ASSERT_EQ(chown(path.c_str(), 0, 0), 0) << path;
  fs::permissions(ready, fs::perms::all | fs::perms::sticky_bit);

  const ProgramResult result =
      RunPreparedProgram(PENNROVE_EXE, {"/PATH:" + templateDir_.string(), "/DOMAIN:127.0.0.1:1"},
                         Environment(), BecomeUnprivileged);
  EXPECT_EQ(result.exitCode, 1) << "the directory is out of reach";
  auto live = Snapshot(Signatures());
  std::erase_if(live, [](const auto& entry) { return entry.first.rfind(".pennrove-", 0) == 0; });
  EXPECT_EQ(live, before);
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
