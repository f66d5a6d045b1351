// The "New notification" dialog: one row per account in use with the counts
// of its last summary; "Go to" (or a double-click) opens the selected
// account's start page, signed on, in the chosen browser. A snapshot taken
// when the dialog opens; it stays open after "Go to".
#pragma once

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>

#include "win32/dialog.h"

class CDlgSummary : public win32::CDialog {
 public:
  // Template 139. DoModal() returns IDOK or IDCANCEL (-1 when it cannot
  // open); GetSafeHwnd() is the dialog while it runs.
  explicit CDlgSummary(HWND parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnItemChanged(const NMLISTVIEW* change);
  void GoToSelected();

  HWND m_hList = nullptr;  // control 1015
};
