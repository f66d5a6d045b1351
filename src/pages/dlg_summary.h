// The "New notification" dialog: one row per account in use (from the
// settings) with the counts of its last summary and the state of its checks
// (from the board it is given); "Go to" (or a double-click) opens the selected
// account's start page, signed on, in the chosen browser; "Recent..." asks
// for the recent notifications. A snapshot taken when the dialog opens; it
// stays open after "Go to" and "Recent...". Its columns are as wide as their
// texts; it is resizable and keeps its size.
#pragma once

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "core/account_status.h"
#include "pages/dialog_size.h"
#include "pages/list_view.h"
#include "win32/dialog.h"

// The status texts of the interface language's string table.
account_status::TStatusFormats LoadStatusFormats();
// The local time now, to the minute.
account_status::TStamp LocalNow();

class CDlgSummary : public win32::CDialog {
 public:
  // The profile section of the window's size (see CDialogSizer).
  static constexpr wchar_t kSection[] = L"Summary";

  // Template 139. DoModal() returns IDOK or IDCANCEL (-1 when it cannot
  // open); GetSafeHwnd() is the dialog while it runs.
  // status: the accounts' counts and check states as they are when the dialog opens.
  // recent: called for "Recent..." (the button does nothing without it).
  explicit CDlgSummary(HWND parent = nullptr, account_status::CStatusBoard status = {},
                       std::function<void()> recent = {});

 protected:
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnItemChanged(const NMLISTVIEW* change);
  void GoToSelected();

  HWND m_hList = nullptr;  // control 1015
  CDialogSizer m_sizer;
  CFittedColumns m_columns;
  account_status::CStatusBoard m_status;
  std::function<void()> m_recent;
  // The account of each row, by the row's item data: rows of one e-mail at
  // two servers look alike.
  std::vector<account_key::TAccountKey> m_listRowAccounts;
};
