// The options sheet's "Connect" page: the web-access address, e-mail,
// password and web-access language of the first login account, a connection
// test, and the accounts dialog for all accounts. The page holds the working
// copy of the accounts that the dialog edits too; OK stores it (passwords
// encrypted by the settings), keeping every account.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pages/connection_test.h"
#include "settings/account_list.h"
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
  // Fills a language box from the string table into items (which the box's
  // item data then points into) and selects selectedCode, or the locale's
  // language when the box does not offer that code.
  static void FillLanguageBox(HWND box, std::vector<CLangItem>& items, const std::wstring& selectedCode);
  // The chosen code; the locale's language when nothing is chosen.
  static std::wstring SelectedLanguage(HWND box);

 protected:
  void DoDataExchange(win32::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The page's fields into the first account of the working copy (a first
  // account is made when there is none and something was typed). False when
  // a field is over its limit or the account would duplicate another (the
  // user has been told).
  bool StoreFieldsInList();
  // The first account of the working copy into the fields.
  void ShowFirstAccount();
  void OpenAccounts();
  void StartTest();

  // The address, e-mail and password as the fields show them; the record's
  // other members are unused.
  TLoginConfig m_fields;
  HWND m_hLanguageBox = nullptr;
  std::vector<CLangItem> m_listLangItems;
  CAccountList m_accounts;
  CConnectionTest m_test;
};
