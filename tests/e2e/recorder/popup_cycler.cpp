// Shows and closes the running program's popup N times in a row, as fast as
// the program allows, for the resource-leak scenario: "New notification" to
// the sheet (its window handle, in decimal), wait until the popup is on
// screen (the program makes it at the first showing), a click on its close
// box as the sheet receives it, wait until it is hidden. Prints {"cycles": n}.
//   popup_cycler N SHEET
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kNewNotification = 32777;
constexpr UINT kNotifierClicked = 0x047B;

// The sheet's popup, once it exists.
HWND WaitForPopup(HWND sheet, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    for (HWND w = ::FindWindowW(L"TaskbarNotifierClass", nullptr); w;
         w = ::FindWindowExW(nullptr, w, L"TaskbarNotifierClass", nullptr)) {
      if (::GetWindow(w, GW_OWNER) == sheet) return w;
    }
    if (::GetTickCount() - start > timeoutMs) return nullptr;
    ::Sleep(10);
  }
}

bool WaitVisible(HWND hwnd, bool visible, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while ((::IsWindowVisible(hwnd) != FALSE) != visible) {
    if (::GetTickCount() - start > timeoutMs) return false;
    ::Sleep(10);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 1;
  const int cycles = _wtoi(argv[1]);
  const auto sheet = reinterpret_cast<HWND>(static_cast<INT_PTR>(_wtoi64(argv[2])));
  if (!::IsWindow(sheet)) return 1;
  int done = 0;
  for (; done < cycles; ++done) {
    ::PostMessageW(sheet, WM_COMMAND, kNewNotification, 0);
    HWND popup = WaitForPopup(sheet, 10000);
    if (!popup || !WaitVisible(popup, true, 10000)) break;
    ::PostMessageW(sheet, kNotifierClicked, 1, 0);
    if (!WaitVisible(popup, false, 10000)) break;
  }
  std::printf("{\"cycles\": %d}\n", done);
  return done == cycles ? 0 : 2;
}
