// A key of the current user's registry that one test lays out and that is taken away
// with everything below it afterwards, on either build.
//
// POSIX: a throwaway registry store (the application-data folder of this process is
// pointed at a temporary folder for the test), holding \Software\pennrove-test.
// Windows: HKEY_CURRENT_USER\Software\pennrove-test\<random>, made with the registry API.
#pragma once

#include <memory>
#include <string>

class RegistrySandbox {
 public:
  RegistrySandbox();
  ~RegistrySandbox();
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  // The sandbox key as platform::Registry names it below the current user:
  // absolute, beginning with "\".
  const std::string& Path() const;

  // Makes the key Path() + "\" + relative, with every key above it.
  void MakeKey(const std::string& relative);

  // Sets a value of a type the accessor does not read (a list of texts) in the key
  // Path() + "\" + relative, which must exist.
  void SetTextList(const std::string& relative, const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
