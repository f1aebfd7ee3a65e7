// The user's folders that the built program writes to when a test runs it: the
// application-data folder, which holds the signature folder, and the environment that
// puts it there.
//
// POSIX: a throwaway folder that XDG_DATA_HOME and HOME name in the program's
// environment, removed with everything in it afterwards. Windows: the test user's own
// application-data folder (SHGetFolderPathA takes no direction from the environment);
// what appears in its signature folder during the test is removed afterwards, and so
// are the signature folder and its "microsoft" parent when the test made them, and the
// machines a run recorded in pennrove's own registry key (each test starts as the
// user's first run on the machine).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class ProgramHome {
 public:
  ProgramHome();
  ~ProgramHome();
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

  // The folder platform::ApplicationDataFolder() gives the program, without a
  // trailing separator.
  const std::string& ApplicationData() const;
  // ApplicationData() + "<sep>microsoft<sep>signatures<sep>".
  std::string SignatureFolder() const;
  // Variables to add to the program's environment (RunProgram's third argument).
  const std::map<std::string, std::string>& Environment() const;
  // Every file and folder below the folders the program may write to (POSIX: the
  // throwaway folder, registry store included; Windows: the signature folder), as
  // sorted relative paths, for telling whether a run touched anything.
  std::vector<std::string> Listing() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
