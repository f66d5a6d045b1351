// The "New notification" dialog: one row per account in use with the counts
// of its last summary; "Go to" (or a double-click) opens the selected
// account's start page, signed on, in the chosen browser. A snapshot taken
// when the dialog opens; it stays open after "Go to".
#pragma once

#include <windows.h>

class CDlgSummary {
 public:
  explicit CDlgSummary(HWND parent = nullptr);
  CDlgSummary(const CDlgSummary&) = delete;
  CDlgSummary& operator=(const CDlgSummary&) = delete;

  // Runs the dialog modally (template 139); IDOK or IDCANCEL, -1 on failure.
  INT_PTR DoModal();
  // The dialog's window while DoModal runs, else null.
  HWND GetSafeHwnd() const { return m_hWnd; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  void OnItemChanged(const NMHDR* header);
  void GoToSelected();

  HWND m_hParent = nullptr;
  HWND m_hWnd = nullptr;
  HWND m_hList = nullptr;  // control 1015
};
