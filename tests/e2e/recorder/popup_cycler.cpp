// Shows and closes the running program's popup N times in a row, as fast as
// the program allows, for the resource-leak scenario: "New notification" to
// the sheet, wait until the popup is on screen, a click on its close box as
// the sheet receives it, wait until it is hidden. Prints {"cycles": n}.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kNewNotification = 32777;
constexpr UINT kNotifierClicked = 0x047B;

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
  const int cycles = argc > 1 ? _wtoi(argv[1]) : 1;
  HWND popup = ::FindWindowW(L"TaskbarNotifierClass", nullptr);
  HWND sheet = popup ? ::GetWindow(popup, GW_OWNER) : nullptr;
  if (!sheet) return 1;
  int done = 0;
  for (; done < cycles; ++done) {
    ::PostMessageW(sheet, WM_COMMAND, kNewNotification, 0);
    if (!WaitVisible(popup, true, 10000)) break;
    ::PostMessageW(sheet, kNotifierClicked, 1, 0);
    if (!WaitVisible(popup, false, 10000)) break;
  }
  std::printf("{\"cycles\": %d}\n", done);
  return done == cycles ? 0 : 2;
}
