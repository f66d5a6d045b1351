// The "Recent notifications" window: every item announced of late, newest
// first, with its time, account, kind and own words; items still held for a
// catch-up say so. A search box filters as the user types; Enter or a
// double-click on a row opens that kind's page of the row's account, signed
// on, in the chosen browser; "Clear" empties the list after asking. The
// window is resizable and keeps its size and column widths in the profile's
// "Recent" section, in pixels at 96 DPI, so that they read the same at any
// DPI (a version without this window ignores the section).
#pragma once

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "core/recent_notifications.h"
#include "pages/dialog_size.h"
#include "win32/dialog.h"

class CDlgRecent : public win32::CDialog {
 public:
  static constexpr wchar_t kSection[] = L"Recent";
  static constexpr int kColumns = 4;  // time, account, kind, details

  // Template IDD_RECENT. recent: the items as they are when it opens.
  // clear: empties the program's own list once the user said yes.
  CDlgRecent(HWND parent, CRecentNotifications recent, std::function<void()> clear);

  // The program's list changed while the window is open: shown anew, with
  // the same search and, where it is still there, the same selected item.
  void Update(CRecentNotifications recent);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Fill();
  void OpenRow(int row);
  void AskAndClear();
  void RestoreSize();
  void SaveSize();
  int SelectedRow() const;

  CRecentNotifications m_recent;
  std::function<void()> m_clear;
  // The items of the rows, by the row's item data.
  std::vector<TRecentItem> m_listShown;
  CDialogSizer m_sizer;
  HWND m_hList = nullptr;
  HWND m_hSearch = nullptr;
};
