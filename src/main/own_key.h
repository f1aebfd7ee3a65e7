// pennrove's own key below HKEY_CURRENT_USER, where a run keeps for the user what the
// next logon must know: the signatures the rules deployed, and the machines on which
// it said that no mail client was found. The user's registry roams with the user, so
// what it keeps of a machine names the machine.
#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"

inline constexpr const char* kOwnKey = "\\Software\\Tamsworth\\Pennrove";

// The key (with `subkey`, that key directly below it), or nothing when it does not
// exist.
std::unique_ptr<platform::RegistryKey> OpenOwnKey(platform::Registry& registry,
                                                  const std::string& subkey = {});

// The same, made first when it does not exist. Throws std::runtime_error ("Could not
// open the registry key HKEY_CURRENT_USER\...") when it can be neither opened nor made.
std::unique_ptr<platform::RegistryKey> MakeOwnKey(platform::Registry& registry,
                                                  const std::string& subkey = {});

// Whether a run on `machine` found no mail client and said so, and none was found
// there since (names compare without regard to letter case).
bool NoMailClientSaid(platform::Registry& registry, const std::string& machine);

// Records that a run on `machine` said so (`said`), or that it found a mail client
// there. The registry is written only when the record changes. The record keeps the
// latest machines only (kNoMailClientMachines), for a user who logs on anywhere.
void NoteNoMailClient(platform::Registry& registry, const std::string& machine, bool said);
inline constexpr std::size_t kNoMailClientMachines = 256;
