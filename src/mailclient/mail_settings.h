// The mail client's registry values: its version, the default signatures of the mail
// accounts of a profile, and the signatures of its common mail settings.
#pragma once

#include <string>

#include "platform/registry.h"

namespace mailclient {

// The binary registry form of a signature name (UTF-8): its UTF-16 little-endian
// units, then one zero unit.
std::string SignatureName(const std::string& templateName);

// The last two characters of the mail client's version value ("Outlook.Application.16"
// gives "16"), read below HKEY_CLASSES_ROOT; empty when the version key or value is
// missing.
std::string ReadVersion(platform::Registry& registry);

// Writes "New Signature" (and with `reply` "Reply-Forward Signature") into every
// qualifying account key 1 to 9 of the profile, below HKEY_CURRENT_USER.
void WriteAccountDefaults(platform::Registry& registry, const std::string& profileName,
                          const std::string& templateName, bool reply);

// Clears the common signature settings below HKEY_CURRENT_USER; with `force` writes
// them.
void WriteCommonSettings(platform::Registry& registry, const std::string& outlookVersion,
                         const std::string& templateName, bool force, bool reply);

// Deletes the signature values that name `signatureName` from the accounts of the
// profile and from the common settings, below HKEY_CURRENT_USER.
void DeleteSignatureValues(platform::Registry& registry, const std::string& profileName,
                           const std::string& outlookVersion, const std::string& signatureName);

}  // namespace mailclient
