// A publish of every user of a slapd of generated users (a photo for every tenth, every
// third in Sales Team and some of those in Interns) with a rules file of three sections
// and two groups (the sample templates sales, support and acme), next to what the same
// data costs without pennrove: `ldapsearch -E pr=1000/noprompt` of the same entries and
// attributes (those the publish asked for, read from the server's log) writing to a
// file, and `cp -r` of the published tree.
//
// For 1,000 and 10,000 users, kRepeats repeats, the sides in the opposite order in each
// next repeat: the first publish (into an empty folder), ldapsearch, cp -r, and a second
// publish with nothing new. A figure is the median of the repeats with their min-max.
// Goals: a first publish at most 2x ldapsearch + cp -r; a second at most 1.2x ldapsearch
// alone; the publish's peak memory (its maximum resident set) at most 200 MB; the time
// per user at 10,000 at most that at 1,000 within the spread (linear growth).
//
// PENNROVE_BENCH_PROGRAM names another build of the program to time in place of this
// one (for figures before and after a change).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/posix/spawn.h"
#include "support/sample_pictures.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 3;

std::string Program() {
  const char* other = std::getenv("PENNROVE_BENCH_PROGRAM");
  return other && *other ? other : PENNROVE_EXE;
}

std::string Users(int count, const fs::path& picture) {
  const std::string groups = ",ou=Groups,dc=corp,dc=example";
  std::string ldif = "dn: ou=Many,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Many\n\n";
  const char* departments[] = {"Sales", "Support", "Quality"};
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    ldif += "dn: cn=Person " + n + ",ou=Many,dc=corp,dc=example\nobjectClass: inetOrgPerson\nobjectClass: " +
            "extensibleObject\ncn: Person " + n + "\nsn: Person\nsAMAccountName: person" + n +
            "\nmail: person" + n + "@corp.example\ndisplayName: Person " + n +
            "\ntitle: Adviser\ndepartment: " + departments[i % 3] + "\ntelephoneNumber: +1 555 " + n + "\n";
    if (i % 3 == 0) ldif += "memberOf: cn=Sales Team" + groups + "\n";
    if (i % 30 == 0) ldif += "memberOf: cn=Interns" + groups + "\n";
    if (i % 10 == 1) ldif += "thumbnailPhoto:< file://" + picture.string() + "\n";
    ldif += "\n";
  }
  return ldif;
}

struct Run {
  double seconds = 0;
  double peakMb = 0;  // the child's maximum resident set
};

Run Time(const std::vector<std::string>& command, const std::string& output = "/dev/null") {
  const Clock::time_point start = Clock::now();
  const pid_t child = Spawn(command, output);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command.front() + " failed; see " + output);
  return Run{std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss / 1024.0};
}

struct Figure {
  double median = 0, min = 0, max = 0;
};

Figure Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return {values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2, values.front(),
          values.back()};
}

std::string Text(const Figure& figure, const char* unit) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f%s (%.2f-%.2f)", figure.median, unit, figure.min, figure.max);
  return text;
}

// The attributes the last publish's listing asked for, as the server logged them.
std::vector<std::string> ListedAttributes(const SlapdServer& server) {
  const std::string log = server.Log();
  const std::size_t filter = log.rfind("filter=\"(mail=*)\"");
  const std::size_t line = log.find("SRCH attr=", filter);
  if (filter == std::string::npos || line == std::string::npos)
    throw std::runtime_error("the server logged no listing");
  std::string names = log.substr(line + 10, log.find('\n', line) - line - 10);
  std::vector<std::string> attributes;
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find(' ', start), names.size());
    if (end > start) attributes.push_back(names.substr(start, end - start));
    start = end + 1;
  }
  return attributes;
}

struct Costs {
  std::vector<double> first, second, ldapsearch, copy, firstRatio, secondRatio, peak, perUserMs;
};

Costs Measure(int users) {
  TempDir folder;
  WriteFile(folder.path() / "photo.png", sample_pictures::Png());
  SlapdServer server(SlapdServer::Access::Anyone,
                     {Users(users, folder.path() / "photo.png"),
                      "sizelimit size.soft=1000 size.hard=1000 size.prtotal=unlimited\n"});
  const std::string examples = std::string(PENNROVE_SOURCE_DIR) + "/examples/";
  WriteFile(folder.path() / "rules.ini",
            "[Sales]\nPath=" + examples +
                "sales\nGroup=Sales Team\nNotGroup=Interns\n"
                "New=yes\n\n[Support]\nPath=" +
                examples + "support\nAttribute=department=Support\nNew=yes\n\n[Acme]\nPath=" + examples +
                "acme\nNew=yes\nReply=yes\n");
  const fs::path published = folder.path() / "published";
  const std::vector<std::string> publish = {Program(), "/RULES:" + folder.sub("rules.ini"),
                                            "/PUBLISH:" + published.string(), "/DOMAIN:" + server.Address()};
  const std::string log = folder.sub("publish.log");
  Time(publish, log);  // warms the server's cache, and shows what the listing asks for
  std::vector<std::string> ldapsearch = {LDAPSEARCH,
                                         "-x",
                                         "-LLL",
                                         "-H",
                                         "ldap://" + server.Address(),
                                         "-b",
                                         "dc=corp,dc=example",
                                         "-E",
                                         "pr=1000/noprompt",
                                         "(mail=*)"};
  for (const std::string& attribute : ListedAttributes(server)) ldapsearch.push_back(attribute);

  Costs costs;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    double first = 0, second = 0, search = 0, copy = 0;
    const auto ours = [&] {
      fs::remove_all(published);
      const Run run = Time(publish, log);
      first = run.seconds;
      costs.peak.push_back(run.peakMb);
      second = Time(publish, log).seconds;
    };
    const auto theirs = [&] {
      search = Time(ldapsearch, folder.sub("ldapsearch.ldif")).seconds;
      fs::remove_all(folder.path() / "copy");
      copy = Time({"/bin/cp", "-r", published.string(), folder.sub("copy")}).seconds;
    };
    if (repeat % 2 == 0) {
      ours();
      theirs();
    } else {
      theirs();
      ours();
    }
    costs.first.push_back(first);
    costs.second.push_back(second);
    costs.ldapsearch.push_back(search);
    costs.copy.push_back(copy);
    costs.firstRatio.push_back(first / (search + copy));
    costs.secondRatio.push_back(second / search);
    costs.perUserMs.push_back(first * 1000 / users);
  }
  std::printf("%6d users: publish %s, second publish %s, ldapsearch %s, cp -r %s\n", users,
              Text(Of(costs.first), " s").c_str(), Text(Of(costs.second), " s").c_str(),
              Text(Of(costs.ldapsearch), " s").c_str(), Text(Of(costs.copy), " s").c_str());
  std::printf(
      "              publish / (ldapsearch + cp -r) %s (goal <= 2x); second / ldapsearch %s (goal <= 1.2x)\n",
      Text(Of(costs.firstRatio), "x").c_str(), Text(Of(costs.secondRatio), "x").c_str());
  std::printf("              peak memory %s (goal <= 200 MB); %s per user\n",
              Text(Of(costs.peak), " MB").c_str(), Text(Of(costs.perUserMs), " ms").c_str());
  std::fflush(stdout);
  return costs;
}

}  // namespace

int main() {
  try {
    std::printf("Publish of every user against slapd, %d repeats, medians (min-max), program %s\n", kRepeats,
                Program().c_str());
    const Costs small = Measure(1000);
    const Costs large = Measure(10000);
    std::vector<double> growth;
    for (int i = 0; i < kRepeats; ++i) growth.push_back(large.perUserMs[i] / small.perUserMs[i]);
    std::printf("time per user at 10,000 / at 1,000: %s (linear: about 1x or less)\n",
                Text(Of(growth), "x").c_str());
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "publish_bench: %s\n", failure.what());
    return 1;
  }
}
