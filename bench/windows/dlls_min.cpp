// The reference for memory: the minimal tray program of tray_min.cpp that
// also loads what the program loads from the system (WinINet with a session
// open, common controls 6 through its manifest, the shell, COM with an
// apartment, accessibility and sound),
// so that the difference left is the program's own.
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <mmsystem.h>
#include <objbase.h>
#include <oleacc.h>
#include <oleauto.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wininet.h>

#include "win32/startup_marks.h"

namespace {

constexpr wchar_t kClass[] = L"DeVovizaBenchDllsMin";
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
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  if (!::InitCommonControlsEx(&controls)) return 1;
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  // One harmless call into each of the program's other libraries, so that
  // each is imported and loaded at start as the program's are.
  DWORD oleaccVersion = 0, oleaccBuild = 0;
  ::GetOleaccVersionInfo(&oleaccVersion, &oleaccBuild);
  ::SysFreeString(nullptr);
  (void)::timeGetTime();
  HINTERNET session = ::InternetOpenW(L"DeVovizaBench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return 1;
  wchar_t folder[MAX_PATH];
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder))) return 1;
  win32::StartupMark("libraries");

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
  lstrcpynW(nid.szTip, L"dlls bench", ARRAYSIZE(nid.szTip));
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
  ::InternetCloseHandle(session);
  ::CoUninitialize();
  return 0;
}
