// A stand-in for the mail client in the process tests: a program with one hidden
// top-level window that ends when the window is asked to close, or, started with
// "/stubborn", ignores that request and runs until it is terminated. It also ends on
// its own after a minute, so that a failed test leaves nothing running for long.
#include <windows.h>

#include <cstring>

namespace {

constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetimeMilliseconds = 60000;

bool IgnoresClose(const char* commandLine) { return std::strstr(commandLine, "/stubborn") != nullptr; }

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (IgnoresClose(GetCommandLineA())) return 0;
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

int main() {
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
