// Program entry. Until the options sheet exists this is a small stand-in
// main window: it proves the build, the resources and the manifest end to
// end, keeps one copy per logon session, and ends when the named event is set.
#include <windows.h>

#include "res/resource.h"
#include "win32/handles.h"
#include "win32/resources.h"

namespace {

constexpr UINT_PTR kWatchTimer = 7463;
HANDLE g_instanceEvent = nullptr;

LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kWatchTimer && g_instanceEvent &&
          ::WaitForSingleObject(g_instanceEvent, 0) == WAIT_OBJECT_0) {
        ::DestroyWindow(hwnd);
      }
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  win32::UniqueHandle instanceEvent(::CreateEventW(nullptr, FALSE, FALSE, L"Local\\VeltaroNotifier"));
  if (instanceEvent && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    instanceEvent.reset();
    ::MessageBoxW(nullptr, win32::LoadResString(IDS_ALREADY_RUNNING).c_str(), win32::AppTitle().c_str(),
                  MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  g_instanceEvent = instanceEvent.get();

  WNDCLASSEXW wc = {sizeof(wc)};
  wc.lpfnWndProc = StandInProc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = L"DeVovizaStandIn";
  ::RegisterClassExW(&wc);
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, win32::LoadResString(IDS_SHEET_CAPTION).c_str(),
                                WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr,
                                instance, nullptr);
  if (!hwnd) return 1;
  ::ShowWindow(hwnd, show);
  ::SetTimer(hwnd, kWatchTimer, 1000, nullptr);

  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return 0;
}
