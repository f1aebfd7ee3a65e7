// The fixture of the signature folder tests: a throwaway application-data folder,
// pointed at by the platform's own means, and ways to fill, list and run in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main/form1.h"
#include "signature/signature_folders.h"
#include "support/application_data_seed.h"
#include "support/temp_dir.h"

class SignatureFolders : public ::testing::Test {
 protected:
  // `folder`, made first: a Windows known folder must exist to be found.
  static std::string Made(const std::string& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }

  TempDir root;
  ApplicationDataSeed dataHome{Made(root.sub("data"))};
  const std::string signatures = signature::SignatureFolder("");

  // The names in `folder`, "name/" for folders, recursively.
  static std::set<std::string> Listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      names.insert(std::filesystem::relative(entry.path(), folder).generic_string() +
                   (entry.is_directory() ? "/" : ""));
    }
    return names;
  }

  void WriteSignature(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) WriteFile(signatures + entry, "content of " + entry);
  }

  // Runs the main object with `switches`; its exit status and last line.
  static std::pair<int, std::string> RunJob(const std::vector<std::string>& switches) {
    std::vector<std::string> arguments = {"pennrove"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    std::ostringstream out;
    const int status = TForm1(arguments, out).RunJob();
    std::string text = out.str();
    if (!text.empty()) text.pop_back();
    return {status, text.substr(text.rfind('\n') + 1)};
  }
};
