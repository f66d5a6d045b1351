// The Connect page: the first account's address, e-mail, password and
// language; owns the entries of the language box.
#include "pages/page_connect.h"

#include <cwchar>

#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/ddx.h"
#include "win32/resources.h"

namespace {

constexpr int kMaxUrl = 1024;
constexpr int kMaxUser = 128;
constexpr int kMaxPassword = 128;
constexpr size_t kMaxLangPart = 31;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

TLoginConfig FirstLogin() {
  std::list<TLoginConfig> logins;
  GetConfig()->CopyLogins(logins);
  return logins.empty() ? TLoginConfig{} : logins.front();
}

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

void CPageConnect::DoDataExchange(win32::CDataExchange& dx) {
  win32::DDX_Text(dx, IDC_URL, m_strURL, kMaxUrl);
  win32::DDX_Text(dx, IDC_EMAIL, m_strUser, kMaxUser);
  win32::DDX_Text(dx, IDC_PASSWORD, m_strPassword, kMaxPassword);
  win32::DDX_Control(dx, IDC_LANGUAGE, m_hLanguageBox);
}

BOOL CPageConnect::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  TLoginConfig login = FirstLogin();
  m_strURL = login.m_strURL;
  m_strUser = login.m_strUser;
  m_strPassword = login.m_strPassword;
  FillLanguageBox(login.m_strLanguage);
  UpdateData(false);
  return TRUE;
}

void CPageConnect::FillLanguageBox(const std::wstring& selectedCode) {
  if (!m_hLanguageBox) return;
  ::SendMessageW(m_hLanguageBox, CB_RESETCONTENT, 0, 0);
  // Filled completely before the box points into it: no reallocation later.
  m_listLangItems.clear();
  for (UINT id : {IDS_LANG_KOREAN, IDS_LANG_ENGLISH}) {
    CLangItem item;
    if (SplitLangItem(win32::LoadResString(id), item)) m_listLangItems.push_back(item);
  }
  for (const CLangItem& item : m_listLangItems) {
    LRESULT index = ::SendMessageW(m_hLanguageBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.m_szName));
    if (index < 0) continue;
    ::SendMessageW(m_hLanguageBox, CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.m_szCode));
    if (selectedCode == item.m_szCode) ::SendMessageW(m_hLanguageBox, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

std::wstring CPageConnect::SelectedLanguage() const {
  if (m_hLanguageBox) {
    LRESULT index = ::SendMessageW(m_hLanguageBox, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR) {
      LRESULT data = ::SendMessageW(m_hLanguageBox, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
      if (data != CB_ERR && data != 0) return reinterpret_cast<const wchar_t*>(data);
    }
  }
  // No choice yet (first start, or a stored code the box does not offer):
  // the same default the settings give an account without a language.
  return DefaultLanguage();
}

BOOL CPageConnect::OnApply() {
  win32::CDataExchange dx(m_hWnd, true);
  DoDataExchange(dx);
  if (dx.Failed()) {
    // A text over its limit (only a stored value can be that long): keep the
    // sheet open on the field rather than store a half-read page.
    BringForward(dx.LastControl());
    return FALSE;
  }
  if (!StartsWith(m_strURL, L"http://") && !StartsWith(m_strURL, L"https://")) m_strURL = L"http://" + m_strURL;

  TLoginConfig current = FirstLogin();
  std::wstring language = SelectedLanguage();
  if (m_strURL == current.m_strURL && m_strUser == current.m_strUser && m_strPassword == current.m_strPassword &&
      language == current.m_strLanguage) {
    return CPropertyPage::OnApply();
  }

  TLoginConfig login;
  login.m_strURL = m_strURL;
  login.m_strUser = m_strUser;
  login.m_strPassword = m_strPassword;
  login.m_bUse = 1;
  login.m_strLanguage = language;
  CNotifierConfig* config = GetConfig();
  config->ReplaceLogins({login});
  config->SaveLogins();
  return CPropertyPage::OnApply();
}
