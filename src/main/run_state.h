// RunState: the run-wide values that one stage of a run sets and later stages read.
#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"
#include "signature/defaults_file.h"

struct RunState {
  std::string OutlookVersion;                    // the mail client's major version, e.g. "16"
  std::string ProfileName;                       // the mail profile whose accounts are set
  std::string SignatureFolderName;               // the signature folder name Outlook records
  std::unique_ptr<TDefaultsFile> DefaultsFile;   // "Pennrove.ini" next to the program
  std::string TemplatePath;                      // the template folder, no trailing separator
  std::string TemplateName;                      // the template's and the signature's name
  std::string Domain;                            // the directory domain
  std::string SearchAttribute;                   // the attribute that identifies the user
  std::string UserName;                          // the login whose directory entry is searched
  std::string PreviewFolder;                     // where a preview writes; empty in a real run
  bool UserEntryFound = false;                   // whether the directory holds the user's entry
  std::unique_ptr<platform::Registry> Registry;  // every registry access of the run
};
