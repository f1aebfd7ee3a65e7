// A stand-in for the mail client in the process tests: a program with one hidden
// top-level window that ends when the window is asked to close, or, started with
// "/stubborn", ignores that request and runs until it is terminated. Started with
// "/close-writes <key> <name> <text>", it sets the text value <name> of the key
// HKEY_CURRENT_USER\<key> (made when missing) as it closes, as Outlook may write its
// settings then. It also ends on its own after a minute, so that a failed test leaves
// nothing running for long.
#include <windows.h>

#include <cstring>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMilliseconds = 60000;

// What the program was started to do, read from its command line once.
struct Behaviour {
  bool stubborn = false;
  const char* closeKey = nullptr;  // nullptr: it writes nothing as it closes
  const char* closeName = nullptr;
  const char* closeText = nullptr;
};
Behaviour behaviour;

void WriteAsItCloses() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, behaviour.closeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, behaviour.closeName, 0, REG_SZ, reinterpret_cast<const BYTE*>(behaviour.closeText),
                 static_cast<DWORD>(std::strlen(behaviour.closeText) + 1));
  RegCloseKey(key);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (behaviour.stubborn) return 0;
      if (behaviour.closeKey != nullptr) WriteAsItCloses();
      DestroyWindow(window);
      return 0;
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "/stubborn") == 0) behaviour.stubborn = true;
    if (std::strcmp(argv[i], "/close-writes") == 0 && i + 3 < argc) {
      behaviour.closeKey = argv[++i];
      behaviour.closeName = argv[++i];
      behaviour.closeText = argv[++i];
    }
  }
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = "PennroveTestWindow";
  if (RegisterClassA(&windowClass) == 0) return 2;
  const HWND window =
      CreateWindowExA(0, windowClass.lpszClassName, "pennrove test window", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                      100, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 3;
  SetTimer(window, kLifetimeTimer, kLifetimeMilliseconds, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
