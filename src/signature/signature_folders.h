// The folders the signatures live in, and the whole-file operations on them:
// extracting a signature, removing a signature's files. (Deploying a template is
// StagedSignature's.)
#pragma once

#include <string>
#include <vector>

namespace signature {

// The user's roaming application-data folder, without a trailing separator.
std::string ApplicationDataFolder();

// The name of the signature folder inside the application-data folder's "microsoft"
// folder: `localizedName` (the name the mail client records for its language) when it
// is one plain folder name, else "signatures". Plain: not empty, no character below
// 32 and none of \ / : * ? " < > |, and not ending in "." or a blank (which also rules
// out "." and "..", and names that Windows would shorten into one of them).
std::string SignatureFolderName(const std::string& localizedName);

// Whether `name` is one plain file name on every platform: not empty, no control
// character (below 32, or 127) and none of \ / : * ? " < > |, and not ending in "." or
// a blank (which also rules out "." and "..", and names that Windows would shorten).
bool IsPlainFileName(const std::string& name);

// Whether the folder entry `entry` belongs to the signature `name`: the entry named
// exactly `name`, or `name` followed by anything that does not continue the word
// (".htm", "_files", " (jdoe@corp.example).htm"; a character beyond ASCII continues
// it), letter case aside as Windows ignores it.
bool BelongsToSignature(const std::string& entry, const std::string& name);

// ApplicationDataFolder + "/microsoft/" + SignatureFolderName(localizedName) + "/" (with
// the platform's separator): the folder the mail client reads signatures from. Throws
// std::runtime_error when there is no application-data folder.
std::string SignatureFolder(const std::string& localizedName);

// Whether `name` can only name a signature inside the signature folder: not empty, not
// "." or "..", and free of "/", "\", ":", "*" and "?".
bool IsValidSignatureName(const std::string& name);

// The operations below take the signature folder as SignatureFolder gives it, with its
// trailing separator.

// Copies the signature `name` (its own entries: the name itself, or the name followed
// by a character that is no ASCII letter or digit, as for deleting) into `destination`
// when the signature folder holds the file name + ".htm" (letter case aside, as for
// deleting); returns whether it did. It never
// overwrites: before any copy it throws std::runtime_error "Could not extract ...",
// naming the path, when `destination` already holds a file it would write (or anything
// but a folder where it would put one). Throws "Could not copy ..." when a copy fails,
// and before any copy when `destination` is the signature folder or lies inside an
// entry being copied.
bool CopySignatureOut(const std::string& signatureFolder, const std::string& name,
                      const std::string& destination);

// Deletes the files and folders of the signature `name` from the signature folder, but
// for those that belong to a longer name among `spared` that itself belongs to `name`
// (the copies "acme (info@corp.example)" stay when only "acme" goes).
void DeleteSignatureEntries(const std::string& signatureFolder, const std::string& name,
                            const std::vector<std::string>& spared = {});

}  // namespace signature
