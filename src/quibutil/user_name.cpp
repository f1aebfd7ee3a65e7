/*
 * Passes both user name queries straight to the platform layer, keeping nothing.
 */
#include "platform/account.h"
#include "quibutil/quibutil.h"

std::string TQuibUtil::CurrentUserName() const { return platform::UserName(); }

std::string TQuibUtil::CurrentUserPrincipalName() const { return platform::UserPrincipalName(); }
