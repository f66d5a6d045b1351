// The Connect page: the first account's address, e-mail, password and
// language, the connection test and the way to the accounts dialog; owns the
// working copy of the accounts until OK and the entries of the language box.
#include "pages/page_connect.h"

#include <algorithm>
#include <cwchar>

#include "pages/account_fields.h"
#include "pages/dlg_accounts.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/ddx.h"
#include "win32/message_box.h"
#include "win32/resources.h"

namespace {

constexpr size_t kMaxLangPart = 31;

// One ';'-separated part starting at pos (leading ';' skipped); false when empty.
bool NextPart(const std::wstring& text, size_t& pos, std::wstring& part) {
  while (pos < text.size() && text[pos] == L';') ++pos;
  size_t end = text.find(L';', pos);
  if (end == std::wstring::npos) end = text.size();
  part = text.substr(pos, end - pos);
  pos = end;
  return !part.empty();
}

}  // namespace

CPageConnect::CPageConnect() : CPropertyPage(IDD_PAGE_CONNECT) {}

bool CPageConnect::SplitLangItem(const std::wstring& text, CLangItem& item) {
  size_t pos = 0;
  std::wstring name, code;
  if (!NextPart(text, pos, name) || !NextPart(text, pos, code)) return false;
  if (name.size() > kMaxLangPart || code.size() > kMaxLangPart) return false;
  item = CLangItem{};
  name.copy(item.m_szName, name.size());
  code.copy(item.m_szCode, code.size());
  return true;
}

void CPageConnect::DoDataExchange(win32::CDataExchange& dx) { DDX_AccountFields(dx, m_fields, m_hLanguageBox); }

BOOL CPageConnect::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_accounts.Load(*GetConfig());
  ShowFirstAccount();
  return TRUE;
}

void CPageConnect::ShowFirstAccount() {
  const CNotifierConfig* config = GetConfig();
  const TLoginConfig login = m_accounts.Count() > 0 ? m_accounts.At(0) : TLoginConfig{};
  // A first start offers the address the organization gave; a locked one is
  // the only address, shown greyed with a line saying who set it.
  const bool locked = config->m_policies.m_bLockWebAccessUrl;
  // Without either the field starts empty, as it always did.
  const bool given = config->m_policies.m_strWebAccessUrl.has_value() || config->NewAccountUrl() != L"http://";
  m_fields.m_strURL = locked || (m_accounts.Count() == 0 && given) ? config->NewAccountUrl() : login.m_strURL;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_URL), locked ? FALSE : TRUE);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_POLICY_NOTE), locked ? SW_SHOW : SW_HIDE);
  m_fields.m_strUser = login.m_strUser;
  m_fields.m_strPassword = login.m_strPassword;
  FillLanguageBox(m_hLanguageBox, m_listLangItems, login.m_strLanguage);
  UpdateData(false);
}

void CPageConnect::FillLanguageBox(HWND box, std::vector<CLangItem>& items, const std::wstring& selectedCode) {
  if (!box) return;
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  // Filled completely before the box points into it: no reallocation later.
  items.clear();
  for (UINT id : {IDS_LANG_KOREAN, IDS_LANG_ENGLISH}) {
    CLangItem item;
    if (SplitLangItem(win32::LoadResString(id), item)) items.push_back(item);
  }
  // Without an account (first start) or with a code the box does not offer,
  // show the language OK would store: the one the locale gives.
  const bool offered =
      std::any_of(items.begin(), items.end(), [&](const CLangItem& item) { return selectedCode == item.m_szCode; });
  const std::wstring shown = offered ? selectedCode : DefaultLanguage();
  for (const CLangItem& item : items) {
    LRESULT index = ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.m_szName));
    if (index < 0) continue;
    ::SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.m_szCode));
    if (shown == item.m_szCode) ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

std::wstring CPageConnect::SelectedLanguage(HWND box) {
  if (box) {
    LRESULT index = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR) {
      LRESULT data = ::SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
      if (data != CB_ERR && data != 0) return reinterpret_cast<const wchar_t*>(data);
    }
  }
  // No choice yet (first start, or a stored code the box does not offer):
  // the same default the settings give an account without a language.
  return DefaultLanguage();
}

bool CPageConnect::StoreFieldsInList() {
  win32::CDataExchange dx(m_hWnd, true);
  DoDataExchange(dx);
  if (dx.Failed()) {
    // A text over its limit (only a stored value can be that long): keep the
    // sheet open on the field rather than store a half-read page.
    BringForward(dx.LastControl());
    return false;
  }
  TLoginConfig login = m_accounts.Count() > 0 ? m_accounts.At(0) : TLoginConfig{};
  const std::wstring url = CAccountList::NormalizeUrl(m_fields.m_strURL);
  const std::wstring language = SelectedLanguage(m_hLanguageBox);
  // On the first start an untouched page makes no account: an empty one
  // would only be reported as an account without password.
  if (m_accounts.Count() == 0 && m_fields.m_strUser.empty() && m_fields.m_strPassword.empty() &&
      url == CAccountList::NormalizeUrl(GetConfig()->NewAccountUrl()))
    return true;
  if (m_accounts.Count() > 0 && url == login.m_strURL && m_fields.m_strUser == login.m_strUser &&
      m_fields.m_strPassword == login.m_strPassword && language == login.m_strLanguage) {
    return true;
  }
  login.m_strURL = url;
  login.m_strUser = m_fields.m_strUser;
  login.m_strPassword = m_fields.m_strPassword;
  // A new first account is checked; an existing one keeps the choice made
  // for it in the accounts dialog.
  if (m_accounts.Count() == 0) login.m_bUse = 1;
  login.m_strLanguage = language;
  const CAccountList::Result result = m_accounts.Count() > 0 ? m_accounts.Edit(0, login) : m_accounts.Add(login);
  if (result == CAccountList::Result::kDuplicate) {
    win32::AppMessageBox(m_hWnd, win32::FormatResString(IDS_DUPLICATE_ACCOUNT, m_fields.m_strUser.c_str()),
                         MB_OK | MB_ICONWARNING);
    BringForward(IDC_EMAIL);
    return false;
  }
  return true;
}

BOOL CPageConnect::OnApply() {
  if (!StoreFieldsInList()) return FALSE;
  // Only what is about to be stored is asked about.
  if (m_accounts.IsModified() && m_test.FailedFor(m_fields) &&
      win32::AppMessageBox(m_hWnd, win32::LoadResString(IDS_ASK_STORE_FAILED), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return FALSE;
  }
  if (m_accounts.IsModified()) m_accounts.Commit(*GetConfig());
  return CPropertyPage::OnApply();
}

void CPageConnect::OpenAccounts() {
  if (!StoreFieldsInList()) return;
  CDlgAccounts dialog(::GetParent(m_hWnd), m_accounts);
  dialog.DoModal();
  ShowFirstAccount();
}

void CPageConnect::StartTest() {
  win32::CDataExchange dx(m_hWnd, true);
  DoDataExchange(dx);
  if (dx.Failed()) return;
  if (!m_test.Start(m_hWnd, m_fields)) return;
  m_test.ShowRunning(m_hWnd);
}

INT_PTR CPageConnect::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      if (LOWORD(wParam) == IDC_ACCOUNTS) {
        OpenAccounts();
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_TEST) {
        StartTest();
        return TRUE;
      }
      break;
    case WM_TEST_DONE:
      m_test.OnDone(m_hWnd, lParam);
      return TRUE;
  }
  return FALSE;
}
