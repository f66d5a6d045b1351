// The session window: answers the system's end-of-session questions on
// behalf of a main sheet that may be parked out of their reach.
#include "ui/session_window.h"

namespace {

constexpr wchar_t kSessionClass[] = L"DeVovizaSessionWnd";

}  // namespace

bool CSessionWindow::Create(HWND target) {
  m_hTarget = target;
  return m_hWnd || CWnd::Create(kSessionClass, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
}

LRESULT CSessionWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_QUERYENDSESSION:
      // Nothing to ask the user: the settings are saved when the session ends.
      return TRUE;
    case WM_ENDSESSION:
      if (m_hTarget && ::IsWindow(m_hTarget)) ::SendMessageW(m_hTarget, WM_ENDSESSION, wParam, lParam);
      return 0;
    case WM_TIMECHANGE:
    case WM_POWERBROADCAST:
      if (m_hTarget) ::PostMessageW(m_hTarget, msg, wParam, lParam);
      return msg == WM_POWERBROADCAST ? TRUE : 0;
  }
  return DefaultProc(msg, wParam, lParam);
}
