// The connection test's thread and the texts of its outcomes.
#include "pages/connection_test.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/summary_outcome.h"
#include "core/text.h"
#include "net/web_request.h"
#include "res/resource.h"
#include "settings/account_list.h"
#include "win32/resources.h"

namespace {

constexpr wchar_t kSummaryPath[] = L"/External/GetSummary.ashx";

TTestFormats LoadTestFormats() {
  TTestFormats f;
  f.m_strConnected = win32::LoadResString(IDS_TEST_CONNECTED);
  f.m_strNothingNew = win32::LoadResString(IDS_TEST_NOTHING_NEW);
  f.m_strSeparator = win32::LoadResString(IDS_TEST_SEPARATOR);
  f.m_strMailOne = win32::LoadResString(IDS_TEST_MAIL_ONE);
  f.m_strMailMany = win32::LoadResString(IDS_TEST_MAIL_MANY);
  f.m_strAppointmentOne = win32::LoadResString(IDS_TEST_APPOINTMENT_ONE);
  f.m_strAppointmentMany = win32::LoadResString(IDS_TEST_APPOINTMENT_MANY);
  f.m_strArticleOne = win32::LoadResString(IDS_TEST_ARTICLE_ONE);
  f.m_strArticleMany = win32::LoadResString(IDS_TEST_ARTICLE_MANY);
  f.m_strApprovalOne = win32::LoadResString(IDS_TEST_APPROVAL_ONE);
  f.m_strApprovalMany = win32::LoadResString(IDS_TEST_APPROVAL_MANY);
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
    default:
      return win32::LoadResString(IDS_TEST_UNREACHABLE);
  }
}

}  // namespace

struct CConnectionTest::TState {
  std::mutex m_lock;
  bool m_bDone = false;
  std::wstring m_strText;
};

CConnectionTest::~CConnectionTest() { Abandon(); }

void CConnectionTest::Abandon() { m_pState.reset(); }

bool CConnectionTest::Start(HWND hWnd, const TLoginConfig& login) {
  Abandon();
  auto state = std::make_shared<TState>();
  const WPARAM number = ++m_nNumber;
  const std::wstring url = CAccountList::NormalizeUrl(login.m_strURL);
  const std::wstring user = login.m_strUser;
  const std::wstring credentials = login.m_strUser + L"|" + login.m_strPassword;
  const std::wstring query = L"checkflag=" + std::to_wstring(GetConfig()->m_nCheckFlag) + L"&tick=" +
                             std::to_wstring(static_cast<int>(::GetTickCount()));
  // The texts are loaded here: the resource loader follows this thread's language.
  const TTestFormats formats = LoadTestFormats();
  const std::wstring serverError = win32::LoadResString(IDS_TEST_SERVER_ERROR);
  const std::wstring badAnswer = win32::LoadResString(IDS_TEST_BAD_ANSWER);
  std::wstring failureTexts[5];
  for (auto failure : {CWebRequest::Failure::kTimedOut, CWebRequest::Failure::kUnreachable,
                       CWebRequest::Failure::kCertificate, CWebRequest::Failure::kBadAnswer}) {
    failureTexts[static_cast<int>(failure)] = FailureText(failure);
  }
  try {
    std::thread([=] {
      std::wstring text;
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
        }
      } catch (const std::exception&) {
        text = failureTexts[static_cast<int>(CWebRequest::Failure::kUnreachable)];
      }
      {
        std::lock_guard<std::mutex> lock(state->m_lock);
        state->m_strText = std::move(text);
        state->m_bDone = true;
      }
      ::PostMessageW(hWnd, WM_TEST_DONE, number, 0);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  m_pState = std::move(state);
  return true;
}

bool CConnectionTest::TakeResult(WPARAM wParam, std::wstring& text) {
  if (!m_pState || wParam != m_nNumber) return false;
  {
    std::lock_guard<std::mutex> lock(m_pState->m_lock);
    if (!m_pState->m_bDone) return false;
    text = m_pState->m_strText;
  }
  // Only once the lock is released: this may be the state's last owner.
  m_pState.reset();
  return true;
}

void CConnectionTest::OnDone(HWND dialog, WPARAM wParam) {
  std::wstring text;
  if (TakeResult(wParam, text)) ShowResult(dialog, text);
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
