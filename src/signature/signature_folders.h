// The folders the signatures live in, and the whole-file operations on them:
// extracting a signature, removing a signature's files. (Deploying a template is
// StagedSignature's.)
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

// Copies the signature `name` (every entry whose name begins with it) into
// `destination` when SignatureFolder + name + ".htm" exists; returns whether it did.
// Throws std::runtime_error "Could not copy ..." when a copy fails, and before any copy
// when `destination` is the signature folder or lies inside an entry being copied.
bool CopySignatureOut(const std::string& name, const std::string& destination);

// Deletes the files and folders of the signature `name` from the signature folder.
void DeleteSignatureEntries(const std::string& name);

}  // namespace signature
