// The accounts dialog (every login account in a list: add, edit, remove,
// reorder) and the dialog of one account that Add and Edit open. Both work
// on the Connect page's working copy of the accounts, so the page and the
// dialogs agree before OK; nothing is stored here.
#pragma once

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>

#include <vector>

#include "pages/connection_test.h"
#include "pages/dialog_size.h"
#include "pages/list_view.h"
#include "pages/page_connect.h"
#include "settings/account_list.h"
#include "win32/dialog.h"

// Template 151: the four fields of the Connect page, "Check this account",
// the account's rules (the kinds it announces, or the Notification page's;
// muted), Test with its result, OK and Cancel.
class CDlgAccount : public win32::CDialog {
 public:
  // index: the account to edit, or kNew to add one at the end.
  static constexpr size_t kNew = static_cast<size_t>(-1);
  CDlgAccount(HWND parent, CAccountList& accounts, size_t index);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The fields as typed; false when a text is over its limit (already told).
  bool ReadFields(TLoginConfig& login);
  void ShowKinds(int kinds, bool own);
  void LockAddress();

  CAccountList& m_accounts;
  size_t m_nIndex;
  HWND m_hLanguageBox = nullptr;
  std::vector<CPageConnect::CLangItem> m_listLangItems;
  CConnectionTest m_test;
};

// Template 150: the list (E-mail, URL, Language, On) and its buttons. Its
// columns are as wide as their texts; resizable, and keeps its size.
class CDlgAccounts : public win32::CDialog {
 public:
  // The profile section of the window's size (see CDialogSizer).
  static constexpr wchar_t kSection[] = L"Accounts";

  CDlgAccounts(HWND parent, CAccountList& accounts);

 protected:
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Fill(int select);
  int Selected() const;
  void UpdateButtons();
  void AddAccount();
  void EditSelected();
  void RemoveSelected();
  void Move(bool up);

  CAccountList& m_accounts;
  HWND m_hList = nullptr;
  std::vector<CPageConnect::CLangItem> m_listLangItems;  // for the Language column
  CDialogSizer m_sizer;
  CFittedColumns m_columns;
  bool m_bShown = false;  // filled once: the window no longer widens by itself
};
