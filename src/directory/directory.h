// The directory connection: who the user is in the organisation's directory, and one
// attribute of the user's entry at a time.
#pragma once

#include <memory>
#include <string>

// The domain that holds the running user's account; empty when it cannot be told.
std::string LogonDomain();

// The connection to the directory (the main object's ADOConnection1). It is opened
// once per update run and stays open until the run ends.
class TDirectory {
 public:
  TDirectory();
  ~TDirectory();
  TDirectory(const TDirectory&) = delete;
  TDirectory& operator=(const TDirectory&) = delete;

  // Connects to the directory server of `domain`, bound as the logged-on user.
  // Throws std::runtime_error carrying the library's reason when that fails.
  void Open(const std::string& domain);

  // The value of `attribute` in the one entry whose `searchAttribute` equals
  // `userName`, as text. Never fails: every kind of failure gives the empty text.
  std::string ReadAttribute(const std::string& attribute, const std::string& searchAttribute,
                            const std::string& userName);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
