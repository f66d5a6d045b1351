// The new-version check: a short-lived thread that, about 3 seconds after it
// is resumed, fetches the update document once and posts WM_NEW_VERSION
// (net/messages.h; wParam 0, lParam 0) to the sheet when it announces a
// release newer than the running one.
//
// It reads the three settings it needs (whether to check, the update address,
// the running version) at its start, before the delay, and never again. The
// request client bounds the request, so the thread ends within about
// 3 seconds plus one request. A stop event set during the delay ends it at
// once without a request; set during the request, nothing is stored or posted
// afterwards. It writes nothing that is saved, so the program may end while it
// is still inside the request.
#pragma once

#include <windows.h>

#include <string>

// Owned by the sheet for the sheet's whole life. The sheet fills m_hWnd and
// sets m_nVersion to 0 before starting the thread; the thread writes the other
// three fields, always before it posts WM_NEW_VERSION, and never after. The
// sheet reads them when it handles that message (or after the thread ended).
struct TUpdateParam {
  HWND m_hWnd;
  int m_nVersion;
  std::wstring m_strMessage;      // text to show the user
  std::wstring m_strDownload;     // download page address, as announced (unchecked)
  HANDLE m_hStopEvent = nullptr;  // manual-reset, set when the program ends; none: never stopped
};

// The thread procedure, for _beginthreadex; param is the sheet's TUpdateParam.
// Returns 0 in every case.
unsigned __stdcall NewVersionThreadProc(void* param);

// Creates the version thread suspended at normal priority with *param, and
// returns its handle (nullptr on failure); the caller resumes it, waits for it
// and closes the handle. *param must outlive the thread.
HANDLE StartVersionThread(TUpdateParam* param);
