// The new-version thread: one delayed request for the update document.
#include "net/version_check.h"

#include <process.h>

#include <exception>
#include <memory>

#include "core/text.h"
#include "core/xml_result.h"
#include "net/web_request.h"
#include "settings/notifier_config.h"
#include "win32/messages.h"

namespace {

constexpr DWORD kStartDelayMs = 3000;

void CheckForNewVersion(TUpdateParam& param) {
  const CNotifierConfig* config = GetConfig();
  if (!config->m_bCheckNewVersion) return;
  const std::wstring updateUrl = config->m_strUpdateURL;
  const int runningVersion = config->m_nVersion;

  const auto stopped = [&param](DWORD waitMs) {
    if (!param.m_hStopEvent) {
      ::Sleep(waitMs);
      return false;
    }
    return ::WaitForSingleObject(param.m_hStopEvent, waitMs) != WAIT_TIMEOUT;
  };
  if (stopped(kStartDelayMs)) return;

  // The date makes each day's request distinct; the address already carries a
  // query, so the request holds a second "?".
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  const std::wstring date = text::Format(L"%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
  std::wstring answer;
  if (!CWebRequest(L"").RequestXml(updateUrl, nullptr, &date, answer)) return;

  auto announced = std::make_unique<TNewVersion>();
  if (!ReadUpdateAnswer(answer, announced->m_nVersion, announced->m_strDownload, announced->m_strMessage) ||
      stopped(0) || announced->m_nVersion <= runningVersion) {
    return;
  }
  PostedNewVersions().Post(param.m_hWnd, WM_NEW_VERSION, 0, announced);
}

}  // namespace

win32::CPostedRecords<TNewVersion>& PostedNewVersions() {
  static win32::CPostedRecords<TNewVersion> announcements;
  return announcements;
}

unsigned __stdcall NewVersionThreadProc(void* param) {
  try {
    CheckForNewVersion(*static_cast<TUpdateParam*>(param));
  } catch (...) {
    // Out of memory while reading: no announcement, as for any other failure.
  }
  return 0;
}

HANDLE StartVersionThread(TUpdateParam* param) {
  const uintptr_t thread = ::_beginthreadex(nullptr, 0, &NewVersionThreadProc, param, CREATE_SUSPENDED, nullptr);
  return reinterpret_cast<HANDLE>(thread);
}
