// List-view helpers the dialogs share: the text of a cell, and columns as
// wide as their header and content with the last one filling the list.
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
