// The new-version thread: one delayed request for the update document.
#include "net/version_check.h"

#include <process.h>

#include <exception>

#include "core/text.h"
#include "core/xml_result.h"
#include "net/messages.h"
#include "net/web_request.h"
#include "settings/notifier_config.h"

namespace {

constexpr DWORD kStartDelayMs = 3000;

void CheckForNewVersion(TUpdateParam& param) {
  const CNotifierConfig* config = GetConfig();
  if (!config->m_bCheckNewVersion) return;
  const std::wstring updateUrl = config->m_strUpdateURL;
  const int runningVersion = config->m_nVersion;

  ::Sleep(kStartDelayMs);

  // The date makes each day's request distinct; the address already carries a
  // query, so the request holds a second "?".
  SYSTEMTIME today;
  ::GetLocalTime(&today);
  const std::wstring date = text::Format(L"%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
  std::wstring answer;
  if (!CWebRequest(L"").RequestXml(updateUrl, nullptr, &date, answer)) return;

  int version = 0;
  std::wstring download;
  std::wstring message;
  if (!ReadUpdateAnswer(answer, version, download, message)) return;
  param.m_nVersion = version;
  param.m_strMessage = std::move(message);
  param.m_strDownload = std::move(download);
  if (version > runningVersion) ::PostMessageW(param.m_hWnd, WM_NEW_VERSION, 0, 0);
}

}  // namespace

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
