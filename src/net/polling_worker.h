// The polling schedule and its checks. The schedule lives on the thread of
// the main sheet: a timer of the sheet stands for every wait between checks,
// so that no thread waits all day. Each check runs on a thread of its own
// that asks the web access of every account in use for a summary and ends
// with the check; it hands each answer to the sheet by posted messages
// (win32/messages.h) and never touches a window other than by PostMessageW.
//
// Messages, all with wParam 0, in this order per check:
//   WM_CHECK_BEGIN (lParam 0), then per account in use either
//   WM_CHECK_FAILED (lParam: a new TCheckFailure, posted through
//   PostedCheckFailures(), taken and deleted by the receiver) when it could
//   not be asked or its request failed, or
//   WM_SUMMARY_RESULT (lParam: a new TSummaryAnswer, posted through
//   PostedSummaryAnswers(); the receiver takes it from there and deletes it;
//   the check has already read the answer and written Summary.xml, a copy of
//   the last answer that nothing else relies on), then 3 seconds after the last
//   request WM_CHECK_END, the check thread's last message. The sheet hands
//   WM_CHECK_END to CPollingSchedule::OnCheckEnd.
// An account in use without a password is never asked; it is reported as
// failing unless it has no user either (never filled in). Nor is one whose
// server the network cannot reach (net/network_probe.h): right after
// WM_CHECK_BEGIN the check posts WM_NETWORK_STATE, wParam 0 when no account
// can be asked for that reason, 1 when one can.
//
// Stopping: the schedule's Stop sets the stop event and waits for a running
// check. The event is looked at between requests and during the check's
// 3-second pause: once it is seen the check sends no further request, posts
// no further answer and reads no setting; it posts WM_CHECK_END and ends at
// once. So it ends within the rest of one request (bounded by the request
// client's deadline). It writes nothing that is saved, so a program that
// cannot wait that long may end while it is still inside a request.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "core/account_status.h"
#include "core/poll_schedule.h"
#include "core/summary_outcome.h"
#include "win32/handles.h"
#include "win32/posted_records.h"

// The pause between a check's last request and WM_CHECK_END: the schedule's
// 3 s (poll::kCheckEndDelayMs), linked in with the request deadline
// (request_deadline.cpp); the scenarios' program takes a shorter one.
extern const unsigned kCheckEndPauseMs;

struct TPollingParam {
  HWND m_hWnd;          // the main sheet; every message goes there
  HANDLE m_hStopEvent;  // set to end a running check (manual-reset)
  // Optional, auto-reset: another process asks the program to end. A running
  // check watches it for the sheet: once set, also during a request, the
  // check posts WM_INSTANCE_EVENT at once and then ends as on a stop.
  HANDLE m_hQuitEvent = nullptr;
};

// Posted with WM_SUMMARY_RESULT; allocated by the check and deleted by the
// receiver.
struct TSummaryAnswer {
  // The account as it was when its request started; the receiver drops an
  // answer whose account is no longer there (removed, e-mail or address changed).
  std::wstring m_strUser;    // the account's login e-mail
  std::wstring m_strURL;     // the account's address
  std::wstring m_strAnswer;  // the whole answer text of the request client
  // The answer already read by the check (Summary.xml written, lists taken),
  // so that the sheet's thread only applies the history; null when the
  // check could not read it, and the receiver reads m_strAnswer itself.
  std::unique_ptr<TReadSummary> m_pRead;
};

// Posted with WM_CHECK_FAILED; allocated by the check and deleted by the
// receiver.
struct TCheckFailure {
  std::wstring m_strUser;  // the account, as in TSummaryAnswer
  std::wstring m_strURL;
  account_status::Failure m_eFailure = account_status::Failure::kUnreachable;
  int m_nHttpStatus = 0;  // with kHttpStatus
};

// The failures in flight, taken as the answers are.
win32::CPostedRecords<TCheckFailure>& PostedCheckFailures();

// The answers in flight: a receiver of WM_SUMMARY_RESULT takes its record
// here, so an lParam that another process made up is never used.
win32::CPostedRecords<TSummaryAnswer>& PostedSummaryAnswers();

// Starts a thread that runs one check and ends; returns its handle
// (nullptr on failure), which the caller waits for and closes. The thread
// holds duplicates of the event handles and a copy of the window handle, so
// *param may go away as soon as this returns and the sheet may close its
// events even after giving up waiting. Its exit code is 0, or 1 when an
// unexpected exception ended the check (WM_CHECK_END is posted all the same).
HANDLE StartCheckThread(const TPollingParam* param);

// When the checks come: a check about 3 s after Start, then on the whole-minute
// schedule of core/poll_schedule.h, and at once on CheckNow (one more after a
// running check, however often asked meanwhile; at Start when asked before).
// Every call is made on the window's thread; the window hands the timer's
// ticks to OnTimer and WM_CHECK_END to OnCheckEnd.
class CPollingSchedule {
 public:
  CPollingSchedule() = default;
  CPollingSchedule(const CPollingSchedule&) = delete;
  CPollingSchedule& operator=(const CPollingSchedule&) = delete;

  // timerId: a timer of param.m_hWnd that this schedule sets and kills.
  void Start(const TPollingParam& param, UINT_PTR timerId);
  void OnTimer();
  void CheckNow();
  void OnCheckEnd();
  // From a check's start until its WM_CHECK_END is handed over.
  bool IsChecking() const { return m_bChecking; }
  // No check after this; a running one is told to stop and waited for up to
  // waitMs. False when it still runs: its thread's handle is kept.
  bool Stop(DWORD waitMs);

 private:
  void Decide(poll::Wake wake);
  void Wait();
  bool ThreadEnded(DWORD waitMs);

  TPollingParam m_param = {};
  UINT_PTR m_nTimerId = 0;
  poll::TPollState m_state;
  win32::UniqueHandle m_hThread;
  bool m_bStarted = false;
  bool m_bStopped = false;
  bool m_bChecking = false;
  bool m_bCheckNowPending = false;  // asked during a check, or before the start
};
