// The polling schedule on the sheet's thread, and the check on a thread of its own.
#include "net/polling_worker.h"

#include <process.h>

#include <exception>
#include <list>
#include <memory>
#include <vector>

#include "core/poll_schedule.h"
#include "core/text.h"
#include "net/network_probe.h"
#include "net/web_request.h"
#include "settings/notifier_config.h"
#include "win32/handles.h"
#include "win32/messages.h"
#include "win32/timers.h"

namespace {

constexpr wchar_t kSummaryPath[] = L"/External/GetSummary.ashx";
// A check's thread ends well within this once it has posted its last message.
constexpr DWORD kEndedThreadWaitMs = 2000;

// Another process asked the program to end: the sheet hears at once.
void PostQuit(const TPollingParam& h) { ::PostMessageW(h.m_hWnd, WM_INSTANCE_EVENT, 0, 0); }

// A stop request seen during a check stays seen (a latch): looking takes it
// from an auto-reset event. A stop handle that no longer waits counts as a
// stop. Another process's request to end counts as one too, told to the sheet.
class CStopLatch {
 public:
  explicit CStopLatch(const TPollingParam& h) : m_h(h) {}
  // Looks without waiting; true once a stop has been seen.
  bool Seen() { return WaitFor(0); }
  // Waits up to ms for a stop; true when one was seen.
  bool WaitFor(DWORD ms) {
    if (m_bSeen) return true;
    const HANDLE events[2] = {m_h.m_hStopEvent, m_h.m_hQuitEvent};
    const DWORD woke = ::WaitForMultipleObjects(m_h.m_hQuitEvent ? 2 : 1, events, FALSE, ms);
    if (woke == WAIT_OBJECT_0 + 1) PostQuit(m_h);
    m_bSeen = woke != WAIT_TIMEOUT;
    return m_bSeen;
  }
  // A request gave up its wait when the quit event was set: that took it.
  void QuitTaken() {
    if (m_bSeen) return;
    PostQuit(m_h);
    m_bSeen = true;
  }

 private:
  const TPollingParam& m_h;
  bool m_bSeen = false;
};

void PostFailure(HWND hWnd, const TLoginConfig& login, account_status::Failure failure, int httpStatus = 0) {
  auto record = std::make_unique<TCheckFailure>();
  record->m_strUser = login.m_strUser;
  record->m_strURL = login.m_strURL;
  record->m_eFailure = failure;
  record->m_nHttpStatus = httpStatus;
  PostedCheckFailures().Post(hWnd, WM_CHECK_FAILED, 0, record);
}

void RunCheck(const TPollingParam& h) {
  ::PostMessageW(h.m_hWnd, WM_CHECK_BEGIN, 0, 0);
  CStopLatch stop(h);
  std::list<TLoginConfig> logins;
  if (!stop.Seen()) GetConfig()->CopyLogins(logins);
  // Without a network a request could only fail: not the server's fault. The
  // sheet hears first, so that the answers that follow count as they are.
  std::vector<bool> reaches;
  int reachable = 0, unreachable = 0;
  for (const TLoginConfig& login : logins) {
    const bool asked = login.m_bUse && !login.m_strPassword.empty();
    reaches.push_back(!asked || NetworkReaches(login.m_strURL));
    if (asked) ++(reaches.back() ? reachable : unreachable);
  }
  if (reachable + unreachable > 0 && !stop.Seen()) {
    ::PostMessageW(h.m_hWnd, WM_NETWORK_STATE, reachable > 0 ? 1 : 0, 0);
  }
  size_t index = 0;
  for (const TLoginConfig& login : logins) {
    const bool networkReaches = reaches[index++];
    // No password (a stored one that could not be read): "user|" at every
    // check could lock the account on the server. The sheet tells the user.
    if (!login.m_bUse) continue;
    // Once stopping, neither the settings nor the server are asked again.
    if (stop.Seen()) break;
    if (login.m_strPassword.empty()) {
      if (!login.m_strUser.empty()) PostFailure(h.m_hWnd, login, account_status::Failure::kNoPassword);
      continue;
    }
    if (!networkReaches) continue;
    const std::wstring credentials = login.m_strUser + L"|" + login.m_strPassword;
    // The tick count travels signed; it turns negative after 24.9 days of uptime.
    const std::wstring query = text::Format(L"checkflag=%d&tick=%d", AccountCheckFlag(GetConfig()->m_nCheckFlag, login),
                                            static_cast<int>(::GetTickCount()));
    std::wstring answer;
    bool ok = false;
    CWebRequest request(login.m_strURL);
    request.m_hGiveUp = h.m_hQuitEvent;
    try {
      ok = request.RequestXml(kSummaryPath, &credentials, &query, answer);
    } catch (const std::exception&) {
      // Out of memory for one answer: skip the account; the server is not to blame.
      continue;
    }
    if (request.m_bGaveUp) stop.QuitTaken();
    // An answer that arrives after the stop is dropped: the sheet is going away.
    if (stop.Seen()) continue;
    if (!ok) {
      PostFailure(h.m_hWnd, login, request.CheckFailure(), static_cast<int>(request.m_nHttpStatus));
      continue;
    }
    auto record = std::make_unique<TSummaryAnswer>();
    record->m_strUser = login.m_strUser;
    record->m_strURL = login.m_strURL;
    record->m_strAnswer = std::move(answer);
    // Reading a large answer takes long; here it keeps the sheet responsive.
    try {
      record->m_pRead =
          std::make_unique<TReadSummary>(ReadSummaryAnswer(record->m_strAnswer, GetConfig()->m_strDataFolder));
    } catch (const std::exception&) {
      record->m_pRead.reset();  // the sheet reads it on receipt
    }
    PostedSummaryAnswers().Post(h.m_hWnd, WM_SUMMARY_RESULT, 0, record);
  }
  logins.clear();
  // The pause before the end message is cut short by a stop: the program is ending.
  stop.WaitFor(kCheckEndPauseMs);
  ::PostMessageW(h.m_hWnd, WM_CHECK_END, 0, 0);
}

bool Duplicate(HANDLE source, win32::UniqueHandle& target) {
  const HANDLE process = ::GetCurrentProcess();
  return ::DuplicateHandle(process, source, process, target.put(), 0, FALSE, DUPLICATE_SAME_ACCESS) != 0;
}

unsigned __stdcall CheckThreadProc(void* param) {
  std::unique_ptr<TPollingParam> owned(static_cast<TPollingParam*>(param));
  const win32::UniqueHandle stop(owned->m_hStopEvent);
  const win32::UniqueHandle quit(owned->m_hQuitEvent);
  try {
    RunCheck(*owned);
    return 0;
  } catch (...) {
    // The schedule goes on at the next check.
    ::PostMessageW(owned->m_hWnd, WM_CHECK_END, 0, 0);
    return 1;
  }
}

}  // namespace

win32::CPostedRecords<TCheckFailure>& PostedCheckFailures() {
  static win32::CPostedRecords<TCheckFailure> failures;
  return failures;
}

win32::CPostedRecords<TSummaryAnswer>& PostedSummaryAnswers() {
  static win32::CPostedRecords<TSummaryAnswer> answers;
  return answers;
}

HANDLE StartCheckThread(const TPollingParam* param) {
  win32::UniqueHandle stop;
  win32::UniqueHandle quit;
  if (!Duplicate(param->m_hStopEvent, stop) || (param->m_hQuitEvent && !Duplicate(param->m_hQuitEvent, quit))) {
    return nullptr;
  }
  auto owned = std::make_unique<TPollingParam>(TPollingParam{param->m_hWnd, stop.get(), quit.get()});
  const uintptr_t thread = ::_beginthreadex(nullptr, 0, &CheckThreadProc, owned.get(), 0, nullptr);
  if (thread == 0) return nullptr;
  // The thread owns the record and both duplicates now.
  owned.release();
  stop.release();
  quit.release();
  return reinterpret_cast<HANDLE>(thread);
}

void CPollingSchedule::Start(const TPollingParam& param, UINT_PTR timerId) {
  if (m_bStarted) return;
  m_bStarted = true;
  m_param = param;
  m_nTimerId = timerId;
  if (m_bCheckNowPending && !m_bStopped) {
    m_bCheckNowPending = false;
    Decide(poll::Wake::kCheckNow);
    return;
  }
  Wait();
}

void CPollingSchedule::Wait() {
  const unsigned ms = m_state.m_nTimeoutMs;
  win32::SetCoalescingTimer(m_param.m_hWnd, m_nTimerId, ms, win32::ToleranceFor(ms));
}

void CPollingSchedule::OnTimer() {
  ::KillTimer(m_param.m_hWnd, m_nTimerId);
  if (m_bStopped || m_bChecking || !m_bStarted) return;
  Decide(poll::Wake::kTimeout);
}

void CPollingSchedule::CheckNow() {
  if (m_bStopped) return;
  if (m_bChecking || !m_bStarted) {
    m_bCheckNowPending = true;
    return;
  }
  ::KillTimer(m_param.m_hWnd, m_nTimerId);
  Decide(poll::Wake::kCheckNow);
}

void CPollingSchedule::OnCheckEnd() {
  if (!m_bChecking) return;
  m_bChecking = false;
  if (m_bStopped) return;
  if (m_bCheckNowPending) {
    m_bCheckNowPending = false;
    Decide(poll::Wake::kCheckNow);
    return;
  }
  Wait();
}

void CPollingSchedule::Decide(poll::Wake wake) {
  const CNotifierConfig* config = GetConfig();
  const poll::Step step = poll::NextStep(m_state, wake, config->m_bCheckEnabled != 0, config->m_nCheckInterval);
  // The last check's thread has posted its last message and is ending.
  if (step == poll::Step::kCheck && ThreadEnded(kEndedThreadWaitMs)) {
    m_hThread.reset(StartCheckThread(&m_param));
    if (m_hThread) {
      m_bChecking = true;
      return;
    }
  }
  Wait();
}

bool CPollingSchedule::ThreadEnded(DWORD waitMs) {
  if (!m_hThread) return true;
  if (::WaitForSingleObject(m_hThread.get(), waitMs) != WAIT_OBJECT_0) return false;
  m_hThread.reset();
  return true;
}

bool CPollingSchedule::Stop(DWORD waitMs) {
  m_bStopped = true;
  if (m_param.m_hWnd) ::KillTimer(m_param.m_hWnd, m_nTimerId);
  if (m_param.m_hStopEvent) ::SetEvent(m_param.m_hStopEvent);
  return ThreadEnded(waitMs);
}
