// The one list-view helper the dialogs share: the text of a cell.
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
