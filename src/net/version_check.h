// The new-version check: a short-lived thread that, about 3 seconds after it
// is resumed, fetches the update document once and posts WM_NEW_VERSION
// (win32/messages.h; wParam 0, lParam a TNewVersion posted through
// PostedNewVersions()) to the sheet when it announces a release newer than
// the running one.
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

#include "win32/posted_records.h"

// What the thread is given; owned by the sheet for the thread's whole life.
struct TUpdateParam {
  HWND m_hWnd;                    // where WM_NEW_VERSION goes
  HANDLE m_hStopEvent = nullptr;  // manual-reset, set when the program ends; none: never stopped
};

// A newer release as announced; allocated by the thread, taken and deleted by
// the receiver of WM_NEW_VERSION.
struct TNewVersion {
  int m_nVersion = 0;
  std::wstring m_strMessage;   // text to show the user
  std::wstring m_strDownload;  // download page address, as announced (unchecked)
};

// The announcements in flight.
win32::CPostedRecords<TNewVersion>& PostedNewVersions();

// The thread procedure, for _beginthreadex; param is the sheet's TUpdateParam.
// Returns 0 in every case.
unsigned __stdcall NewVersionThreadProc(void* param);

// Creates the version thread suspended at normal priority with *param, and
// returns its handle (nullptr on failure); the caller resumes it, waits for it
// and closes the handle. *param must outlive the thread.
HANDLE StartVersionThread(TUpdateParam* param);
