// The connection test's thread and the texts of its outcomes.
#include "pages/connection_test.h"

#include <exception>
#include <memory>
#include <new>

#include "core/summary_outcome.h"
#include "core/text.h"
#include "net/web_request.h"
#include "pages/kind_texts.h"
#include "res/resource.h"
#include "settings/account_list.h"
#include "win32/detached_thread.h"
#include "win32/handles.h"
#include "win32/posted_records.h"
#include "win32/resources.h"

namespace {

constexpr wchar_t kSummaryPath[] = L"/External/GetSummary.ashx";

TTestFormats LoadTestFormats() {
  TTestFormats f;
  f.m_strConnected = win32::LoadResString(IDS_TEST_CONNECTED);
  f.m_strNothingNew = win32::LoadResString(IDS_TEST_NOTHING_NEW);
  f.m_strSeparator = win32::LoadResString(IDS_TEST_SEPARATOR);
  static_assert(IDS_TEST_APPROVAL_MANY == IDS_TEST_MAIL_ONE + 7, "the eight texts in a row");
  LoadKindCountTexts(IDS_TEST_MAIL_ONE, f);
  return f;
}

// What the user reads for a request that brought no usable answer.
std::wstring FailureText(CWebRequest::Failure failure) {
  switch (failure) {
    case CWebRequest::Failure::kTimedOut:
      return win32::LoadResString(IDS_TEST_TIMEOUT);  // a format: the seconds really waited go in
    case CWebRequest::Failure::kCertificate:
      return win32::LoadResString(IDS_TEST_CERTIFICATE);
    case CWebRequest::Failure::kBadAnswer:
      return win32::LoadResString(IDS_TEST_BAD_ANSWER);
    case CWebRequest::Failure::kProxyAuth:
      return win32::LoadResString(IDS_TEST_PROXY_AUTH);
    default:
      return win32::LoadResString(IDS_TEST_UNREACHABLE);
  }
}

// Posted with WM_TEST_DONE by a test's thread; the dialog takes it.
struct TTestResult {
  unsigned m_nNumber = 0;  // CConnectionTest's number of the test
  std::wstring m_strText;  // what the user reads
  bool m_bFailed = false;  // no answer, an unreadable one or the server's error
};

// The results in flight. Never destroyed: a test's thread is detached and may
// still post while the program ends.
win32::CPostedRecords<TTestResult>& PostedTestResults() {
  static auto* const results = new win32::CPostedRecords<TTestResult>;
  return *results;
}

// How many tests' threads run, and an event set while none does. Never
// destroyed, as PostedTestResults.
struct TRunningThreads {
  win32::CriticalSection m_lock;
  win32::UniqueHandle m_hNoneRunning{::CreateEventW(nullptr, TRUE, TRUE, nullptr)};
  int m_nCount = 0;

  void Add(int delta) {
    win32::Lock lock(m_lock);
    m_nCount += delta;
    if (m_nCount == 0)
      ::SetEvent(m_hNoneRunning.get());
    else
      ::ResetEvent(m_hNoneRunning.get());
  }
};

TRunningThreads& RunningThreads() {
  static auto* const running = new TRunningThreads;
  return *running;
}

void ThreadEnded() { RunningThreads().Add(-1); }

}  // namespace

bool CConnectionTest::WaitForAllThreads(DWORD ms) {
  return ::WaitForSingleObject(RunningThreads().m_hNoneRunning.get(), ms) == WAIT_OBJECT_0;
}

CConnectionTest::~CConnectionTest() { Abandon(); }

void CConnectionTest::Abandon() { m_bRunning = false; }

bool CConnectionTest::Start(HWND hWnd, const TLoginConfig& login) {
  Abandon();
  const unsigned number = ++m_nNumber;
  const std::wstring url = CAccountList::NormalizeUrl(login.m_strURL);
  m_testing.m_strURL = url;
  m_testing.m_strUser = login.m_strUser;
  m_testing.m_strPassword = login.m_strPassword;
  const std::wstring user = login.m_strUser;
  const std::wstring credentials = login.m_strUser + L"|" + login.m_strPassword;
  const std::wstring query = L"checkflag=" + std::to_wstring(AccountCheckFlag(GetConfig()->m_nCheckFlag, login)) +
                             L"&tick=" + std::to_wstring(static_cast<int>(::GetTickCount()));
  // The texts are loaded here, on the interface thread: the resource loader
  // follows the calling thread's language, and the result must read as the
  // dialog does.
  const TTestFormats formats = LoadTestFormats();
  const std::wstring serverError = win32::LoadResString(IDS_TEST_SERVER_ERROR);
  const std::wstring badAnswer = win32::LoadResString(IDS_TEST_BAD_ANSWER);
  std::wstring failureTexts[6];
  for (auto failure :
       {CWebRequest::Failure::kTimedOut, CWebRequest::Failure::kUnreachable, CWebRequest::Failure::kCertificate,
        CWebRequest::Failure::kBadAnswer, CWebRequest::Failure::kProxyAuth}) {
    failureTexts[static_cast<int>(failure)] = FailureText(failure);
  }
  RunningThreads().Add(1);
  bool running = false;
  try {
    running = win32::StartDetached([=] {
      std::wstring text;
      bool failed = true;
      try {
        CWebRequest request(url);
        std::wstring answer;
        const ULONGLONG started = ::GetTickCount64();
        if (!request.RequestXml(kSummaryPath, &credentials, &query, answer)) {
          text = failureTexts[static_cast<int>(request.m_eFailure)];
          if (request.m_eFailure == CWebRequest::Failure::kTimedOut) {
            // WinINet may give up before the deadline: say how long was waited.
            const ULONGLONG seconds = (::GetTickCount64() - started + 500) / 1000;
            text = ::text::Format(text.c_str(), static_cast<int>(seconds < 1 ? 1 : seconds));
          }
        } else {
          const TSummaryOutcome outcome = CountSummaryAnswer(user, answer);
          if (!outcome.m_bParsed)
            text = badAnswer;
          else if (outcome.m_bError)
            text = outcome.m_strMessage.empty() ? serverError : outcome.m_strMessage;
          else
            text = ConnectedText(outcome, formats);
          failed = !outcome.m_bParsed || outcome.m_bError;
        }
      } catch (const std::exception&) {
        text = failureTexts[static_cast<int>(CWebRequest::Failure::kUnreachable)];
      }
      // A window already gone refuses the post: the record is freed here then.
      try {
        auto result = std::make_unique<TTestResult>(TTestResult{number, std::move(text), failed});
        PostedTestResults().Post(hWnd, WM_TEST_DONE, 0, result);
      } catch (const std::exception&) {
        // Out of memory: the result is lost, but no exception may leave a detached thread.
      }
      ThreadEnded();
    });
  } catch (const std::bad_alloc&) {
    // The job's copy did not fit in memory: no thread was started.
  }
  if (!running) {
    ThreadEnded();
    return false;
  }
  m_bRunning = true;
  return true;
}

void CConnectionTest::OnDone(HWND dialog, LPARAM lParam) {
  const std::unique_ptr<TTestResult> result = PostedTestResults().Take(lParam);
  // Not ours, or the result of a test given up: dropped.
  if (!result || !m_bRunning || result->m_nNumber != m_nNumber) return;
  m_bRunning = false;
  m_bLastFailed = result->m_bFailed;
  m_tested = m_testing;
  ShowResult(dialog, result->m_strText);
}

bool CConnectionTest::FailedFor(const TLoginConfig& login) const {
  return !m_bRunning && m_bLastFailed && CAccountList::NormalizeUrl(login.m_strURL) == m_tested.m_strURL &&
         login.m_strUser == m_tested.m_strUser && login.m_strPassword == m_tested.m_strPassword;
}

void CConnectionTest::ShowRunning(HWND dialog) {
  HWND button = ::GetDlgItem(dialog, IDC_TEST);
  m_hFocusMovedTo = nullptr;
  if (::GetFocus() == button) {
    ::SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE);
    m_hFocusMovedTo = ::GetFocus();
  }
  ::SetDlgItemTextW(dialog, IDC_TEST_RESULT, win32::LoadResString(IDS_TEST_RUNNING).c_str());
  ::EnableWindow(button, FALSE);
}

void CConnectionTest::ShowResult(HWND dialog, const std::wstring& text) {
  ::SetDlgItemTextW(dialog, IDC_TEST_RESULT, text.c_str());
  HWND button = ::GetDlgItem(dialog, IDC_TEST);
  ::EnableWindow(button, TRUE);
  if (m_hFocusMovedTo && ::GetFocus() == m_hFocusMovedTo)
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
  m_hFocusMovedTo = nullptr;
}
