// Text for Windows error codes, shared by the Windows implementations of the
// platform services. Holds no Windows header, so its users include <windows.h> only
// where they call the API themselves.
#pragma once

#include <string>

namespace platform::win32 {

// "<system message> (error <code>)", or "error <code>" when the system has no text.
std::string ErrorText(unsigned long code);

}  // namespace platform::win32
