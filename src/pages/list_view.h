// List-view helpers the dialogs share: the text of a cell, columns as wide
// as their header and content with the last one filling the list, and a
// header's full text as a tooltip once the user narrows its column.
#pragma once

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>

#include <string>

inline void SetListCell(HWND list, int row, int column, const std::wstring& value) {
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = const_cast<wchar_t*>(value.c_str());
  ::SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

int ListColumnCount(HWND list);

// Every column but the last as wide as its header and its widest cell;
// returns that width for the last column, which FillLastColumn then uses.
int AutoSizeColumns(HWND list);

// The last column takes what the others leave of the list, and never less
// than it needs. Returns how much wider the list would have to be to show
// every column whole (0 when it does).
int FillLastColumn(HWND list, int need);

// The tooltips of a list's header: a column narrower than its header text
// shows the whole text under the pointer; a wide enough one shows none. The
// tips follow every width the header takes.
class CHeaderTips {
 public:
  // owner: the dialog the list is on; the tooltip window goes with it.
  void Attach(HWND owner, HWND list);
  // After the column widths changed.
  void Update();

 private:
  static LRESULT CALLBACK ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

  HWND m_hTip = nullptr;
  HWND m_hHeader = nullptr;
  int m_nTools = 0;
};

// A list whose columns fit their texts: the dialogs' one object for it.
class CFittedColumns {
 public:
  // After the columns are in.
  void Attach(HWND owner, HWND list);
  // After the rows changed: the widths anew; returns how much wider the list
  // would have to be to show every column whole.
  int Fit();
  // After the list's size changed: the last column fills it again.
  void Refill();

 private:
  HWND m_hList = nullptr;
  int m_nLastNeed = 0;  // the last column's header and widest text
  CHeaderTips m_tips;
};
