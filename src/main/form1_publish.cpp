// The publish run: every user the filter selects gets, in one folder, the signatures a
// logon of that user would deploy, rendered through the same steps as a preview of that
// user (UserValues, the rules' conditions and windows, TemplateJob), fed with the
// user's entry from one paged listing rather than a search per user. Each user's folder
// is staged whole and swapped in as a signature is (StagedSignature), so a reader never
// sees half of one, and one that would come out the same is left as it is.
//
// The listing streams: a few workers render the users of each page while the next page
// is asked for. Staged folders are put on disk in one pass before the first goes live,
// as a flush per file would cost more than the whole rendering.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "directory/directory.h"
#include "directory/fetched_entry.h"
#include "directory/ldap_filter.h"
#include "main/form1.h"
#include "main/publish_folder.h"
#include "main/publish_gallery.h"
#include "main/rules_plan.h"
#include "main/template_job.h"
#include "main/user_values.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/leftovers.h"
#include "platform/paths.h"
#include "platform/replacement_file.h"
#include "signature/inserts.h"
#include "signature/line_buffer.h"
#include "signature/staged_signature.h"
#include "signature/user_photo.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

// A listing of many thousand entries takes longer than a logon's search.
constexpr DirectoryLimits kPublishLimits{std::chrono::seconds(5), std::chrono::minutes(2),
                                         std::chrono::hours(4)};

// The users of Active Directory that a publish selects unless /FILTER says otherwise:
// people's accounts with an address that are not disabled.
constexpr const char* kActiveDirectoryFilter =
    "(&(objectCategory=person)(objectClass=user)(mail=*)(!(userAccountControl:1.2.840.113556.1.4.803:=2)))";
constexpr const char* kOtherFilter = "(mail=*)";

// A line of progress for every so many users, where the output is no console.
constexpr std::size_t kProgressStep = 1000;

// The users a worker is handed at once.
constexpr std::size_t kRenderBatch = 50;

// "2,300"
std::string Grouped(std::size_t number) {
  std::string digits = std::to_string(number);
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
  return digits;
}

std::string FirstValueOf(const platform::LdapEntry& entry, const std::string& attribute) {
  for (const platform::LdapAttribute& found : entry.attributes) {
    if (text::AsciiEqualIgnoringCase(found.name, attribute) && found.values.size() == 1 &&
        text::DecodeUtf8(found.values.front()))
      return found.values.front();
  }
  return {};
}

// What every user's rendering shares, settled before the directory is asked anything.
struct PublishPlan {
  std::vector<RulesSection> sections;  // /PATH: one section that applies to everyone
  std::vector<TemplateLocation> locations;
  // Each copied for each user it applies to; none for an insert's section.
  std::vector<std::optional<TemplateJob>> jobs;
  std::vector<std::optional<signature::InsertFragment>> fragments;
  std::vector<std::string> photos;  // the photo placeholders, each once
  // What a logon asks of each kind of entry: the user's (with what the conditions
  // read), the managers'.
  std::vector<std::string> userAttributes;
  std::vector<std::string> managerAttributes;
  bool namesManager = false;
  std::vector<std::string> attributes;  // asked of the listing: the above and what index.json names
  std::string loginAttribute;           // whose value /PREVIEW /USER takes
  std::string publishFolder;            // with its trailing separator
  std::optional<std::string> baseUrl;   // with its trailing "/"
  std::int64_t now = 0;
  bool force = false;
  std::string fingerprint;                    // of the templates, fragments, defaults file and switches
  std::map<std::string, std::string> record;  // the last publish's, by folder name
  // The groups the rules name, by the lower-cased DN of each member through any chain.
  std::unordered_map<std::string, std::vector<std::string>> chainGroups;
};

// One user's rendering, made on a worker.
struct RenderedUser {
  PublishedUser line;
  std::vector<std::string> warnings;
  std::unique_ptr<signature::StagedSignature> staged;  // null once found unchanged
  std::size_t signatures = 0;
  std::string fingerprint;  // of what the folder is made from
};

// The record, in the published folder, of what each user folder was made from: a line
// "<folder name> TAB <fingerprint>" for each. A user whose entry, manager, groups,
// applying sections, templates and switches are all as recorded, and whose folder is
// still there, is not rendered again: a publish with nothing new costs about its
// listing. The name is kept for the program's own work, so no user folder takes it.
constexpr const char* kRecordName = ".pennrove-published";

// FNV-1a of 64 bits over length-prefixed parts: the same on every build.
class Fingerprint {
 public:
  Fingerprint& Add(std::string_view bytes) {
    const std::uint64_t size = bytes.size();
    for (int i = 0; i < 8; ++i) Mix(static_cast<unsigned char>(size >> (8 * i)));
    for (const char c : bytes) Mix(static_cast<unsigned char>(c));
    return *this;
  }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  void Mix(unsigned char byte) {
    hash_ ^= byte;
    hash_ *= 1099511628211ull;
  }
  std::uint64_t hash_ = 14695981039346656037ull;
};

// Every file below `folder` (names and bytes, in name order) into `print`.
void AddTree(Fingerprint& print, const std::string& folder) {
  std::error_code error;
  std::vector<platform::FolderEntry> entries = platform::ListFolder(folder, error);
  std::sort(entries.begin(), entries.end(),
            [](const platform::FolderEntry& a, const platform::FolderEntry& b) { return a.name < b.name; });
  for (const platform::FolderEntry& entry : entries) {
    const std::string path = folder + platform::PathSeparator() + entry.name;
    print.Add(entry.name);
    if (entry.type == std::filesystem::file_type::directory) {
      AddTree(print, path);
    } else {
      std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
      print.Add(std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
    }
  }
}

std::map<std::string, std::string> ReadRecord(const std::string& path) {
  std::map<std::string, std::string> record;
  std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
  for (std::string line; std::getline(file, line);) {
    const std::size_t tab = line.find('\t');
    if (tab != std::string::npos) record[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return record;
}

// The user's page as text (UTF-8), in whatever encoding it was written.
std::string PageText(const std::string& path) {
  LineBuffer lines;
  lines.LoadFromFile(path);
  std::string page;
  for (std::size_t i = 0; i < lines.Count(); ++i) page += text::EncodeUtf8(lines.Get(i), 0xFFFD) + "\r\n";
  return page;
}

std::optional<std::string> ReadRegularFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(platform::FileSystemPath(path), error)) return std::nullopt;
  std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file && !file.eof()) return std::nullopt;
  return bytes;
}

void WriteNewFile(const std::string& path, const std::string& bytes) {
  platform::ReplacementFile file(path, platform::Flush::ByCaller, platform::Placement::Create);
  file.Write(bytes);
  file.Commit();
}

// The web form of the signature `name` beside its page in `folder`: each picture of the
// page inline, or named by its URL under the base URL.
void WriteWebForm(const PublishPlan& plan, const std::string& folder, const std::string& folderName,
                  const std::string& name) {
  const char separator = platform::PathSeparator();
  const std::string page = PageText(folder + name + ".htm");
  const std::string form = WebForm(page, [&](std::string_view url) {
    const std::optional<std::string> path = RelativePicturePath(url, separator);
    if (!path) return std::string(url);
    if (plan.baseUrl) return *plan.baseUrl + PercentEncoded(folderName) + "/" + std::string(url);
    const std::optional<std::string> bytes = ReadRegularFile(folder + *path);
    return bytes ? PictureDataUri(*path, *bytes) : std::string(url);
  });
  WriteNewFile(folder + WebFormName(name), form);
}

// The managers of the listed users, by lower-cased DN: from the listing itself, or
// read once each when the filter left them out.
using ManagerEntries = std::unordered_map<std::string, std::shared_ptr<const FetchedEntry>>;

// What one user is rendered from: the entry, and what the run's lines name it by.
struct ListedUser {
  platform::LdapEntry entry;
  std::string folderName;
  std::string login;
  std::string displayName;
};

// Renders `listed` into a staged user folder, as a logon of the user would deploy it.
// Runs on a worker: it reads the plan, the managers and the run's options and
// defaults, and writes only into its own staging folder.
RenderedUser RenderUser(const PublishPlan& plan, const ManagerEntries& managers, const RunOptions& options,
                        const TDefaultsFile& defaults, ListedUser listed) {
  RenderedUser rendered;
  const std::string folderName = listed.folderName;
  rendered.line.address = folderName;
  rendered.line.name = listed.displayName;
  rendered.line.login = listed.login;
  Fingerprint print;
  print.Add(plan.fingerprint).Add(folderName).Add(listed.login).Add(listed.displayName).Add(listed.entry.dn);
  std::sort(
      listed.entry.attributes.begin(), listed.entry.attributes.end(),
      [](const platform::LdapAttribute& a, const platform::LdapAttribute& b) { return a.name < b.name; });
  for (const platform::LdapAttribute& attribute : listed.entry.attributes) {
    print.Add(attribute.name);
    for (const std::string& value : attribute.values) print.Add(value);
  }
  RunEntries entries;
  entries.user.emplace(std::move(listed.entry), plan.userAttributes);
  const FetchedEntry& entry = *entries.user;
  if (plan.namesManager) {
    const auto manager = managers.find(text::AsciiLowerCase(entry.Attribute("manager")));
    if (manager != managers.end()) {
      entries.managers.push_back(*manager->second);
      print.Add(manager->second->Dn());
      for (const std::string& name : plan.managerAttributes)
        print.Add(manager->second->BinaryAttribute(name)).Add(manager->second->Attribute(name));
    }
  }
  const std::string who = rendered.line.login.empty() ? entry.Dn() : rendered.line.login;
  const auto warn = [&](const std::string& text) {
    rendered.warnings.push_back("WARNING: " + who + ": " + text);
  };

  UserFacts user;
  user.now = plan.now;
  user.entryFound = true;
  user.dn = entry.Attribute("dn");
  user.values = [&](const std::string& attribute) { return entry.Values(attribute); };
  std::vector<std::string> groups = entry.Values("memberOf");
  if (const auto chain = plan.chainGroups.find(text::AsciiLowerCase(user.dn));
      chain != plan.chainGroups.end())
    groups.insert(groups.end(), chain->second.begin(), chain->second.end());
  user.groups = GroupSet(groups);
  std::vector<std::size_t> applying;
  for (std::size_t i = 0; i < plan.sections.size(); ++i) {
    if (SectionApplies(plan.sections[i], user)) applying.push_back(i);
  }
  for (const std::string& group : groups) print.Add(group);
  for (std::size_t i : applying) print.Add(std::to_string(i));
  const signature::Inserts inserts = InsertsInForce(plan.sections, applying, plan.fragments);
  std::erase_if(applying, [&](std::size_t i) { return !plan.sections[i].insert.empty(); });
  if (applying.empty()) warn("No signature applies");
  PublishedSignatures signatures;
  signatures.address = folderName;
  for (std::size_t i : applying) signatures.names.push_back(plan.jobs[i]->Name());
  const RulesDefaults chosen =
      DefaultsOf(plan.sections, applying, TemplateSignatures(plan.locations), plan.force);
  const mailclient::AccountSignatures own = chosen.choose(mailclient::MailAccount{"", folderName, {}});
  signatures.newDefault = own.newMessages;
  signatures.replyDefault = own.replies;
  rendered.line.signatures = signatures.names;
  rendered.line.defaultSignature = own.newMessages;
  rendered.signatures = signatures.names.size();
  rendered.fingerprint = print.Hex();
  const auto recorded = plan.record.find(folderName);
  std::error_code error;
  if (recorded != plan.record.end() && recorded->second == rendered.fingerprint &&
      std::filesystem::is_regular_file(
          platform::FileSystemPath(plan.publishFolder + folderName + platform::PathSeparator() +
                                   kSignaturesIndexName),
          error))
    return rendered;

  for (const std::string& attribute : entry.OversizedAttributes()) {
    warn("The directory value of " + attribute + " is over " +
         std::to_string(kMaxDirectoryValueBytes / 1024) + " KB and counts as empty");
  }
  UserValues values(options, defaults, entries);
  values.ReadPhotos(plan.photos, warn);

  const char separator = platform::PathSeparator();
  rendered.staged = std::make_unique<signature::StagedSignature>(
      "", plan.publishFolder, std::vector<std::string>{folderName}, "", "", platform::Flush::ByCaller);
  const std::string folder = rendered.staged->Folder() + folderName + separator;
  std::filesystem::create_directory(platform::FileSystemPath(folder));
  for (std::size_t i : applying) {
    TemplateJob job = *plan.jobs[i];
    job.Deploy(
        folder, values, [](const std::string&) {}, &inserts, platform::Flush::ByCaller,
        platform::Placement::Create);
    WriteWebForm(plan, folder, folderName, job.Name());
  }
  WriteNewFile(folder + kSignaturesIndexName, SignaturesJson(signatures));
  if (!rendered.staged->Changed()) rendered.staged.reset();
  return rendered;
}

// A few threads that render the batches of users handed to them, in any order, while
// the listing goes on; the first failure stops them all and is thrown by Take. A batch
// of users to a hand-over, not one, as a user found unchanged costs less than the
// hand-over itself.
class RenderPool {
 public:
  using Work = std::function<std::vector<RenderedUser>()>;

  RenderPool() {
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Serve(); });
  }
  ~RenderPool() { Stop(); }
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;

  // Queues `work`, waiting while many are queued already, so that the listing holds
  // no more than a few pages of entries at once.
  void Add(Work work) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queue_.size() < 2 * kListingPageSize / kRenderBatch || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    queue_.push_back(std::move(work));
    ready_.notify_one();
  }

  // The users rendered since the last call, waiting at most `wait` for one.
  std::vector<RenderedUser> Take(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, wait, [&] { return !finished_.empty() || failure_; });
    if (failure_) std::rethrow_exception(failure_);
    return std::exchange(finished_, {});
  }

 private:
  void Serve() {
    for (;;) {
      Work work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty() || stopping_ || failure_; });
        if (queue_.empty() || failure_) return;
        work = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
      }
      try {
        std::vector<RenderedUser> batch = work();
        std::lock_guard lock(mutex_);
        finished_.insert(finished_.end(), std::make_move_iterator(batch.begin()),
                         std::make_move_iterator(batch.end()));
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
        room_.notify_all();
        ready_.notify_all();
      }
      done_.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ready_.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_, room_, done_;
  std::deque<Work> queue_;
  std::vector<RenderedUser> finished_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Whether `name` in the published folder is a user folder an earlier publish made: a
// folder whose name could be a user's, holding signatures.json. Anything else the
// administrator put there stays.
bool IsUserFolder(const std::string& folder, const platform::FolderEntry& entry) {
  if (entry.type != std::filesystem::file_type::directory || UserFolderName(entry.name) != entry.name)
    return false;
  std::error_code error;
  return std::filesystem::is_regular_file(
      platform::FileSystemPath(folder + entry.name + platform::PathSeparator() + kSignaturesIndexName),
      error);
}

}  // namespace

void TForm1::RunPublish() {
  const char separator = platform::PathSeparator();
  PublishPlan plan;
  plan.publishFolder = *options_.publish;
  if (plan.publishFolder.back() != separator && plan.publishFolder.back() != '/')
    plan.publishFolder += separator;
  if (options_.baseUrl)
    plan.baseUrl = options_.baseUrl->ends_with('/') ? *options_.baseUrl : *options_.baseUrl + "/";
  plan.now = options_.date ? *options_.date : LocalNow();
  plan.force = options_.force;
  defaults_ = std::make_unique<TDefaultsFile>(session_.StartDir() + "Pennrove.ini");

  // The templates and the rules are checked before anything is touched.
  if (options_.mode == RunMode::Rules) {
    if (options_.path) throw std::runtime_error("/RULES cannot be used with /PATH");
    if (options_.modeValue.empty()) throw std::runtime_error("/RULES needs a file: /RULES:<file>");
    plan.sections = ReadRulesFile(options_.modeValue);
    plan.locations = RulesTemplates(plan.sections, options_.modeValue);
  } else {
    const TemplateLocation location = options_.path ? SplitTemplatePath(*options_.path, separator)
                                                    : DefaultTemplateLocation(session_.StartDir());
    if (!platform::FileExists(location.File(".htm")))
      throw RunFailure(EventKind::TemplateMissing, "Could not find template file: " + location.File(".htm"));
    RulesSection section;
    section.path = location.folder;
    section.newDefault = options_.apply || options_.force;
    section.replyDefault = options_.reply;
    plan.sections.push_back(section);
    plan.locations.push_back(location);
  }
  std::vector<std::string> placeholders;
  plan.jobs.resize(plan.locations.size());
  for (std::size_t i = 0; i < plan.locations.size(); ++i) {
    const TemplateLocation& location = plan.locations[i];
    if (FoldersOverlap(plan.publishFolder.substr(0, plan.publishFolder.size() - 1), location.folder))
      throw std::runtime_error("Publish folder " + *options_.publish + " overlaps the template folder " +
                               location.folder);
    if (!plan.sections[i].insert.empty()) continue;
    signature::CheckTemplate(location.folder);
    const bool plainText = !options_.noPlainText && plan.sections[i].plainText;
    AddNamesOnce(placeholders, plan.jobs[i].emplace(location, plainText).TemplatePlaceholderNames());
  }
  if (options_.mode == RunMode::Rules)
    plan.fragments = RulesFragments(plan.sections, plan.locations, options_.modeValue);
  plan.fragments.resize(plan.sections.size());
  for (const auto& fragment : plan.fragments) {
    if (fragment) AddNamesOnce(placeholders, fragment->PlaceholderNames());
  }
  const signature::Inserts insertNames = InsertsInForce(plan.sections, {}, plan.fragments);
  std::erase_if(placeholders, [&](const std::string& name) { return insertNames.Names(name); });
  for (const std::string& name : placeholders) {
    const bool repeated = std::any_of(plan.photos.begin(), plan.photos.end(), [&](const std::string& photo) {
      return text::AsciiEqualIgnoringCase(photo, name);
    });
    if (signature::IsPhotoAttribute(name) && !repeated) plan.photos.push_back(name);
  }
  plan.loginAttribute = options_.searchAttribute ? *options_.searchAttribute : "sAMAccountName";
  // What a logon of each user asks, as ConnectDirectory asks it; the listing asks for
  // that and for what index.json names.
  const EntryAttributes byEntry = AttributesToAsk(placeholders);
  plan.userAttributes = byEntry.user;
  AddNamesOnce(plan.userAttributes, ConditionAttributes(plan.sections));
  if (NamesGroups(plan.sections)) AddNamesOnce(plan.userAttributes, {"memberOf"});
  plan.managerAttributes = byEntry.managers;
  plan.namesManager = byEntry.namesManager;
  plan.attributes = plan.userAttributes;
  if (plan.namesManager) AddNamesOnce(plan.attributes, plan.managerAttributes);
  AddNamesOnce(plan.attributes, {"mail", "displayName", plan.loginAttribute, "uid"});

  // Whatever else shapes a user's folder, the same for every user.
  Fingerprint print;
  print.Add(PENNROVE_VERSION_FULL)
      .Add(options_.modeValue)
      .Add(options_.path.value_or(""))
      .Add(plan.loginAttribute);
  print.Add(plan.baseUrl.value_or(""))
      .Add(options_.noPlainText ? "notxt" : "")
      .Add(options_.apply ? "apply" : "");
  print.Add(options_.reply ? "reply" : "").Add(options_.force ? "force" : "");
  for (const auto& [name, value] : options_.values) print.Add(name).Add(value);
  print.Add(ReadRegularFile(defaults_->Path()).value_or(""));
  if (options_.mode == RunMode::Rules) print.Add(ReadRegularFile(options_.modeValue).value_or(""));
  for (const TemplateLocation& location : plan.locations)
    AddTree(print.Add(location.folder), location.folder);
  plan.fingerprint = print.Hex();

  signature::SignatureFolderTurn turn(plan.publishFolder);
  for (const std::string& problem : turn.Problems()) Print("WARNING: " + problem);
  plan.record = ReadRecord(plan.publishFolder + kRecordName);

  const std::string domain = options_.domain ? *options_.domain : LogonDomain();
  if (domain.empty()) throw RunFailure(EventKind::DirectoryUnreachable, "Could not determine domain");
  Print("Connecting to " + domain);
  TDirectory directory(kPublishLimits);
  std::string filter;
  try {
    directory.Open(domain);
    filter = options_.filter                     ? *options_.filter
             : directory.ServesActiveDirectory() ? kActiveDirectoryFilter
                                                 : kOtherFilter;
    if (NamesGroups(plan.sections)) {
      for (const TDirectory::GroupMembers& group :
           directory.ListGroupMembers(GroupsToLookUp(plan.sections))) {
        for (const std::string& member : group.members)
          plan.chainGroups[text::AsciiLowerCase(member)].push_back(group.dn);
      }
    }
  } catch (const std::exception& failure) {
    throw RunFailure(EventKind::DirectoryUnreachable,
                     "Could not connect to directory " + domain + ": " + failure.what());
  }
  Print("Publishing to " + *options_.publish);

  const bool console = &out_ == &platform::ConsoleOutput() && platform::ConsoleIsTerminal();
  std::size_t warnings = 0;
  std::size_t reported = 0;  // the users the last line of progress counted
  bool progressShown = false;
  std::vector<RenderedUser> users;
  const auto progress = [&](std::size_t listed, bool last) {
    const std::size_t done = users.size();
    const std::string line = "Published " + Grouped(done) + " of " + Grouped(listed) + " users, " +
                             Grouped(warnings) + " warnings";
    if (console) {
      out_ << '\r' << line << std::flush;
      progressShown = !last;
      if (last) out_ << '\n' << std::flush;
    } else if (done / kProgressStep > reported / kProgressStep || (last && done != reported)) {
      Print(line);
    }
    reported = done;
  };
  const auto collect = [&](std::vector<RenderedUser> finished, std::size_t listed) {
    for (RenderedUser& user : finished) {
      for (const std::string& warning : user.warnings) {
        if (progressShown) out_ << '\r' << std::string(60, ' ') << '\r';
        progressShown = false;
        Print(warning);
        ++warnings;
      }
      users.push_back(std::move(user));
    }
    progress(listed, false);
  };

  std::set<std::string> folderNames;
  std::size_t listed = 0;
  bool pageFailed = false;
  ManagerEntries managers;
  std::size_t withoutMail = 0;
  {
    RenderPool pool;
    // With managers' values the whole listing is read first, as a manager may come on
    // any page; without, each page is rendered while the next is asked for.
    std::vector<ListedUser> held;
    std::vector<ListedUser> batch;
    const auto handOver = [&] {
      if (batch.empty()) return;
      pool.Add([&plan, &managers, this, batch = std::exchange(batch, {})]() mutable {
        std::vector<RenderedUser> rendered;
        for (ListedUser& user : batch)
          rendered.push_back(RenderUser(plan, managers, options_, *defaults_, std::move(user)));
        return rendered;
      });
    };
    const auto render = [&](ListedUser user) {
      batch.push_back(std::move(user));
      if (batch.size() >= kRenderBatch) handOver();
    };
    try {
      directory.ListEntries(filter, plan.attributes, [&](std::vector<platform::LdapEntry>&& page) {
        pageFailed = true;  // until the page is handled: a failure here is no directory's
        for (platform::LdapEntry& entry : page) {
          if (plan.namesManager)
            managers.emplace(text::AsciiLowerCase(entry.dn),
                             std::make_shared<const FetchedEntry>(entry, plan.managerAttributes));
          ListedUser user;
          const std::string mail = FirstValueOf(entry, "mail");
          user.login = FirstValueOf(entry, plan.loginAttribute);
          if (user.login.empty()) user.login = FirstValueOf(entry, "uid");
          user.displayName = FirstValueOf(entry, "displayName");
          const std::string who = user.login.empty() ? entry.dn : user.login;
          const std::optional<std::string> name = UserFolderName(mail);
          std::string skipped;
          if (mail.empty()) {
            ++withoutMail;  // a filter of the administrator's may select many: one line says so
            continue;
          }
          if (!name) {
            skipped = "WARNING: " + who + ": The address " + mail + " cannot name a folder; skipped";
          } else if (!folderNames.insert(*name).second) {
            skipped = "WARNING: " + who + ": The address " + mail + " is another user's too; skipped";
          }
          if (!skipped.empty()) {
            Print(skipped);
            ++warnings;
            continue;
          }
          ++listed;
          user.entry = std::move(entry);
          user.folderName = *name;
          if (plan.namesManager) {
            held.push_back(std::move(user));
          } else {
            render(std::move(user));
          }
        }
        handOver();
        collect(pool.Take(std::chrono::milliseconds(0)), listed);
        pageFailed = false;
      });
      if (plan.namesManager) {
        // The managers the filter left out, one read each.
        std::vector<std::string> missing;
        for (const ListedUser& user : held) {
          const std::string dn = FirstValueOf(user.entry, "manager");
          if (!dn.empty() && !managers.count(text::AsciiLowerCase(dn))) missing.push_back(dn);
        }
        for (FetchedEntry& manager : directory.ReadEntries(missing, plan.managerAttributes)) {
          const std::string dn = text::AsciiLowerCase(manager.Dn());
          managers.emplace(dn, std::make_shared<const FetchedEntry>(std::move(manager)));
        }
      }
    } catch (const std::exception& failure) {
      if (pageFailed) throw;
      throw RunFailure(EventKind::DirectoryUnreachable,
                       "Could not connect to directory " + domain + ": " + failure.what());
    }
    directory.Close();
    for (ListedUser& user : held) render(std::move(user));
    held.clear();
    handOver();
    while (users.size() < listed) collect(pool.Take(std::chrono::milliseconds(200)), listed);
  }
  progress(listed, true);
  if (withoutMail > 0) {
    Print("WARNING: " + Grouped(withoutMail) + (withoutMail == 1 ? " entry has" : " entries have") +
          " no mail address and " + (withoutMail == 1 ? "was" : "were") + " skipped");
    ++warnings;
  }

  // Every staged folder on disk before the first goes live; then each in turn.
  std::sort(users.begin(), users.end(),
            [](const RenderedUser& a, const RenderedUser& b) { return a.line.address < b.line.address; });
  std::size_t written = 0;
  std::size_t unchanged = 0;
  const bool anyChanged = std::any_of(users.begin(), users.end(),
                                      [](const RenderedUser& user) { return user.staged != nullptr; });
  std::vector<std::string> staged;
  for (const RenderedUser& user : users) {
    if (user.staged) staged.push_back(user.staged->Folder().substr(0, user.staged->Folder().size() - 1));
  }
  platform::FlushTrees(staged);
  for (RenderedUser& user : users) {
    if (user.staged) {
      user.staged->Commit();
      written += user.signatures;
    } else {
      unchanged += user.signatures;
    }
    user.staged.reset();
  }

  // The folders of users no longer selected go, each by one rename out of sight first.
  std::size_t removed = 0;
  std::error_code error;
  for (const platform::FolderEntry& entry : platform::ListFolder(plan.publishFolder, error)) {
    if (folderNames.count(entry.name) || !IsUserFolder(plan.publishFolder, entry)) continue;
    const std::string aside = plan.publishFolder + platform::WorkFolderName("removed");
    platform::MoveEntry(plan.publishFolder + entry.name, aside);
    std::error_code removal;
    platform::RemoveTree(aside, removal);
    ++removed;
  }

  std::string record;
  std::vector<PublishedUser> lines;
  for (RenderedUser& user : users) {
    record += user.line.address + '\t' + user.fingerprint + '\n';
    lines.push_back(std::move(user.line));
  }
  const std::string index = IndexJson(std::move(lines));
  const std::string indexPath = plan.publishFolder + kPublishedIndexName;
  // The gallery holds the index too, so that it needs no request to find the users.
  bool indexChanged = false;
  for (const auto& [path, bytes] :
       {std::pair(indexPath, index), std::pair(plan.publishFolder + kGalleryPageName, GalleryPage(index)),
        std::pair(plan.publishFolder + kRecordName, record)}) {
    if (ReadRegularFile(path) == bytes) continue;
    platform::ReplacementFile file(path);
    file.Write(bytes);
    file.Commit();
    indexChanged = true;
  }
  if (anyChanged || removed > 0 || indexChanged) platform::FlushFolder(plan.publishFolder);

  tally_.deployed = static_cast<int>(written);
  tally_.unchanged = static_cast<int>(unchanged);
  tally_.removed = static_cast<int>(removed);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
  Print("Published " + Grouped(users.size()) + " users: " + Grouped(written) + " signatures written, " +
        Grouped(unchanged) + " unchanged, " + Grouped(removed) + " users removed, " + Grouped(warnings) +
        " warnings, " + seconds + " seconds");
  Print("Published to " + *options_.publish);
}
