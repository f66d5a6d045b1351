// The Option page: start with Windows (the Run value), the new-version check,
// the browser choice, the diagnostic log and the data folder's button.
#include "pages/page_etc.h"

#include <shellapi.h>

#include <utility>

#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/ddx.h"
#include "win32/handles.h"
#include "win32/message_box.h"
#include "win32/resources.h"

namespace {

// The product names stay as they are in every language; the launcher
// recognises them by these texts.
constexpr const wchar_t* kNamedBrowsers[] = {L"Edge", L"Chrome", L"Firefox", L"Internet Explorer"};

std::wstring ComboText(HWND box, LRESULT index) {
  LRESULT length = ::SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR || length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  LRESULT got = ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : static_cast<size_t>(got));
  return text;
}

}  // namespace

CPageEtc::CPageEtc() : CPropertyPage(IDD_PAGE_ETC) {}

void CPageEtc::DoDataExchange(win32::CDataExchange& dx) {
  win32::DDX_Check(dx, IDC_START_WITH_WINDOWS, m_bStartWithWindows);
  win32::DDX_Check(dx, IDC_CHECK_NEW_VERSION, m_bCheckNewVersion);
  win32::DDX_Check(dx, IDC_WRITE_LOG, m_bWriteLog);
  win32::DDX_Control(dx, IDC_BROWSER, m_hBrowserBox);
}

BOOL CPageEtc::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  const CNotifierConfig* config = GetConfig();
  m_bStartWithWindows = config->m_bStartWithWindows;
  m_bCheckNewVersion = config->m_bCheckNewVersion;
  m_bWriteLog = config->m_bWriteLog;
  // Without a data folder there is nothing to open.
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_OPEN_DATA_FOLDER), config->m_strDataFolder.empty() ? FALSE : TRUE);
  if (m_hBrowserBox) {
    ::SendMessageW(m_hBrowserBox, CB_RESETCONTENT, 0, 0);
    std::wstring systemDefault = win32::LoadResString(IDS_DEFAULT_BROWSER);
    ::SendMessageW(m_hBrowserBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(systemDefault.c_str()));
    for (const wchar_t* name : kNamedBrowsers) {
      ::SendMessageW(m_hBrowserBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    ::SendMessageW(m_hBrowserBox, CB_SETCURSEL, 0, 0);
    LRESULT count = ::SendMessageW(m_hBrowserBox, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (ComboText(m_hBrowserBox, i) == config->m_strWebBrowser) {
        ::SendMessageW(m_hBrowserBox, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        break;
      }
    }
  }
  UpdateData(false);
  // What the administrator's policies hold is shown, greyed, with a line saying so.
  const TPolicies& policies = config->m_policies;
  bool held = false;
  for (auto [id, byPolicy] : {std::pair{IDC_START_WITH_WINDOWS, policies.m_bStartWithWindows.has_value()},
                              std::pair{IDC_CHECK_NEW_VERSION, policies.m_bCheckNewVersion.has_value()},
                              std::pair{IDC_WRITE_LOG, policies.m_bWriteLog.has_value()}}) {
    if (!byPolicy) continue;
    ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
    held = true;
  }
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_POLICY_NOTE), held ? SW_SHOW : SW_HIDE);
  return TRUE;
}

std::wstring CPageEtc::QuotedProgramPath() {
  // A cut path would start nothing: no path, no value.
  const std::wstring path = win32::ModulePath();
  return path.empty() ? std::wstring() : L"\"" + path + L"\"";
}

bool CPageEtc::WriteRunValue(bool startWithWindows) {
  win32::UniqueKey key;
  // Created when missing: a fresh profile need not have the Run key yet.
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  if (!startWithWindows) {
    LSTATUS status = ::RegDeleteValueW(key.get(), kRunValueName);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  std::wstring command = QuotedProgramPath();
  if (command.empty()) return false;
  DWORD bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  return ::RegSetValueExW(key.get(), kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), bytes) ==
         ERROR_SUCCESS;
}

BOOL CPageEtc::OnApply() {
  UpdateData(true);
  CNotifierConfig* config = GetConfig();
  if (m_bStartWithWindows != config->m_bStartWithWindows) {
    if (WriteRunValue(m_bStartWithWindows != 0)) {
      config->m_bStartWithWindows = m_bStartWithWindows;
    } else {
      // The flag and the box keep saying what the next logon will do.
      config->m_bStartWithWindows = RunValueExists() ? 1 : 0;
      m_bStartWithWindows = config->m_bStartWithWindows;
      ::CheckDlgButton(m_hWnd, IDC_START_WITH_WINDOWS, m_bStartWithWindows ? BST_CHECKED : BST_UNCHECKED);
      win32::AppMessageBox(m_hWnd, win32::LoadResString(IDS_RUN_VALUE_FAILED), MB_OK | MB_ICONWARNING);
    }
  }
  if (m_hBrowserBox) {
    LRESULT index = ::SendMessageW(m_hBrowserBox, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR) config->m_strWebBrowser = ComboText(m_hBrowserBox, index);
  }
  config->m_bCheckNewVersion = m_bCheckNewVersion;
  config->m_bWriteLog = m_bWriteLog;
  config->SaveSettings();
  return CPropertyPage::OnApply();
}

INT_PTR CPageEtc::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && LOWORD(wParam) == IDC_OPEN_DATA_FOLDER && HIWORD(wParam) == BN_CLICKED) {
    // The folder is the program's own, made at start: Explorer shows it.
    const std::wstring& folder = GetConfig()->m_strDataFolder;
    if (!folder.empty()) ::ShellExecuteW(m_hWnd, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return TRUE;
  }
  return CPropertyPage::HandleMessage(msg, wParam, lParam);
}
