// Test helper: reads a list view's cells the way a screen reader or a user
// would see them, so tests compare what the list really shows.
#pragma once

#include <commctrl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace testutil {

inline int ListRowCount(HWND list) { return static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); }

inline std::wstring ListCell(HWND list, int row, int column) {
  wchar_t buffer[256] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = 256;
  ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return buffer;
}

// Every row, each with its first `columns` cells.
inline std::vector<std::vector<std::wstring>> ListRows(HWND list, int columns) {
  std::vector<std::vector<std::wstring>> rows;
  for (int row = 0; row < ListRowCount(list); ++row) {
    std::vector<std::wstring> cells;
    for (int column = 0; column < columns; ++column) cells.push_back(ListCell(list, row, column));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace testutil
