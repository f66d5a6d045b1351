// A hidden top-level window that hears the end of the logon session for the
// main sheet. The system asks only top-level windows, and the sheet is none
// while it is parked in the notification area, so this window answers
// WM_QUERYENDSESSION at once and hands WM_ENDSESSION to the sheet, and with
// it the clock's changes, sleep and wake, and the session's lock and unlock
// (it is the window registered for them).
#pragma once

#include <windows.h>

#include "win32/window.h"

class CSessionWindow : public win32::CWnd {
 public:
  // Creates the window; WM_ENDSESSION goes on to target (sent, so the sheet
  // has saved what it must before the system may end the process),
  // WM_TIMECHANGE, WM_POWERBROADCAST and WM_WTSSESSION_CHANGE are posted on.
  bool Create(HWND target);
  ~CSessionWindow() override;

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND m_hTarget = nullptr;
  bool m_bSessionNotices = false;
};
