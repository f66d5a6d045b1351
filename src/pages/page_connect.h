// The options sheet's "Connect" page: the web-access address, e-mail,
// password and web-access language of the first login account. OK stores an
// edited account as the only account (password encrypted by the settings).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32/property_sheet.h"

class CPageConnect : public win32::CPropertyPage {
 public:
  // One entry of the language box: display name and language code. The
  // box's item data points at m_szCode, so entries live as long as the window.
  struct CLangItem {
    wchar_t m_szName[32];
    wchar_t m_szCode[32];
  };

  CPageConnect();

  BOOL OnApply() override;

  // Splits a "name;code" string-table text (leading ';' skipped before each
  // part). False when a part is missing or longer than 31 characters.
  static bool SplitLangItem(const std::wstring& text, CLangItem& item);

 protected:
  void DoDataExchange(win32::CDataExchange& dx) override;
  BOOL OnInitDialog() override;

 private:
  void FillLanguageBox(const std::wstring& selectedCode);
  std::wstring SelectedLanguage() const;

  std::wstring m_strURL;
  std::wstring m_strUser;
  std::wstring m_strPassword;
  HWND m_hLanguageBox = nullptr;
  std::vector<CLangItem> m_listLangItems;
};
