// Points the folder where the platform's Thunderbird keeps its profiles at a folder
// below `folder` for the seed's life, by the platform's own means. POSIX: HOME (the
// folder is <folder>/.thunderbird). Windows: the application-data folder
// (ApplicationDataSeed; the folder is <folder>\Thunderbird).
#pragma once

#include <memory>
#include <string>

class ThunderbirdHomeSeed {
 public:
  explicit ThunderbirdHomeSeed(const std::string& folder);
  ~ThunderbirdHomeSeed();
  ThunderbirdHomeSeed(const ThunderbirdHomeSeed&) = delete;
  ThunderbirdHomeSeed& operator=(const ThunderbirdHomeSeed&) = delete;

  // The folder Thunderbird keeps profiles.ini in while the seed lives.
  const std::string& ThunderbirdFolder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
