// The reference for idle cost and start-up: a hidden window, one tray icon
// and a one-second timer that does nothing. Its title becomes "ready" once
// the icon is added.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "win32/startup_marks.h"

namespace {

constexpr wchar_t kClass[] = L"DeVovizaBenchTrayMin";
constexpr UINT kCallback = WM_APP + 1;

LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      return 0;
    case WM_CLOSE: {
      NOTIFYICONDATAW nid = {};
      nid.cbSize = sizeof nid;
      nid.hWnd = hWnd;
      nid.uID = 1;
      ::Shell_NotifyIconW(NIM_DELETE, &nid);
      ::DestroyWindow(hWnd);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(hWnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  win32::StartupMark("main");
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  if (!::RegisterClassExW(&wc)) return 1;
  HWND hWnd = ::CreateWindowExW(0, kClass, L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, nullptr,
                                nullptr, instance, nullptr);
  if (!hWnd) return 1;
  win32::StartupMark("window");

  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = hWnd;
  nid.uID = 1;
  nid.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kCallback;
  nid.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  lstrcpynW(nid.szTip, L"tray bench", ARRAYSIZE(nid.szTip));
  if (!::Shell_NotifyIconW(NIM_ADD, &nid)) return 3;  // the shell refused the icon (1: a set-up step failed)
  win32::StartupMark("tray_icon");
  ::SetWindowTextW(hWnd, L"ready");
  ::SetTimer(hWnd, 1, 1000, nullptr);
  win32::WriteStartupMarks();

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
