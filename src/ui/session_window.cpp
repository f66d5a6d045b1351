// The session window: answers the system's end-of-session questions on
// behalf of a main sheet that may be parked out of their reach.
#include "ui/session_window.h"

#include <wtsapi32.h>

namespace {

constexpr wchar_t kSessionClass[] = L"DeVovizaSessionWnd";

}  // namespace

bool CSessionWindow::Create(HWND target) {
  m_hTarget = target;
  if (m_hWnd) return true;
  if (!CWnd::Create(kSessionClass, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr)) return false;
  // Without it the lock is never heard of: notifications then go on as usual.
  m_bSessionNotices = ::WTSRegisterSessionNotification(m_hWnd, NOTIFY_FOR_THIS_SESSION) != FALSE;
  return true;
}

CSessionWindow::~CSessionWindow() {
  if (m_bSessionNotices && m_hWnd) ::WTSUnRegisterSessionNotification(m_hWnd);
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
    case WM_WTSSESSION_CHANGE:
      if (m_hTarget) ::PostMessageW(m_hTarget, msg, wParam, lParam);
      return msg == WM_POWERBROADCAST ? TRUE : 0;
  }
  return DefaultProc(msg, wParam, lParam);
}
