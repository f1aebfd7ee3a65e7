// The folders the signatures live in, and the whole-file operations on them: deploying
// a template, extracting a signature, removing a signature's files.
#pragma once

#include <string>

namespace signature {

// The user's roaming application-data folder, without a trailing separator.
std::string ApplicationDataFolder();

// ApplicationDataFolder + "/microsoft/signatures/" (with the platform's separator and a
// trailing one): the folder the mail client reads signatures from.
std::string SignatureFolder();

// Whether `name` can only name a signature inside the signature folder: not empty, not
// "." or "..", and free of "/", "\", ":", "*" and "?".
bool IsValidSignatureName(const std::string& name);

// Copies everything in the template folder into the signature folder, creating it.
// Throws std::runtime_error when something could not be copied.
void CopyTemplate(const std::string& templatePath);

// Copies the signature `name` (its own entries: the name itself, or the name followed
// by a character that is no ASCII letter or digit, as for deleting) into `destination`
// when SignatureFolder + name + ".htm" exists; returns whether it did.
bool CopySignatureOut(const std::string& name, const std::string& destination);

// Deletes the files and folders of the signature `name` from the signature folder.
void DeleteSignatureEntries(const std::string& name);

}  // namespace signature
