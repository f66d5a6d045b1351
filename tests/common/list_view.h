// Test helper: reads a list view's cells the way a screen reader or a user
// would see them, so tests compare what the list really shows.
#pragma once

#include <commctrl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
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

inline std::vector<std::wstring> ListHeaders(HWND list) {
  std::vector<std::wstring> texts;
  for (int i = 0;; ++i) {
    wchar_t buffer[128] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = 128;
    if (!::SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column))) break;
    texts.push_back(buffer);
  }
  return texts;
}

inline int ListColumnWidth(HWND list, int column) {
  return static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
}

// The width of a text in the list's font.
inline int ListTextWidth(HWND list, const std::wstring& text) {
  return static_cast<int>(::SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

// Every column shows its header and its widest cell whole (with the margins
// a header item draws around its text, three edges each side), the headers
// differ, and the last column reaches the list's right edge.
inline void ExpectColumnsFit(HWND list) {
  const std::vector<std::wstring> headers = ListHeaders(list);
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(std::set<std::wstring>(headers.begin(), headers.end()).size(), headers.size()) << "headers alike";
  const int margins = 6 * ::GetSystemMetrics(SM_CXEDGE);
  int total = 0;
  for (int column = 0; column < static_cast<int>(headers.size()); ++column) {
    int widest = ListTextWidth(list, headers[column]);
    std::wstring widestText = headers[column];
    for (int row = 0; row < ListRowCount(list); ++row) {
      const std::wstring cell = ListCell(list, row, column);
      if (ListTextWidth(list, cell) > widest) widest = ListTextWidth(list, cell), widestText = cell;
    }
    const int cx = ListColumnWidth(list, column);
    EXPECT_GE(cx, widest + margins) << "column " << column << " cuts \"" << testing::PrintToString(widestText) << "\" ("
                                    << widest << " px wide)";
    total += cx;
  }
  RECT client{};
  ::GetClientRect(list, &client);
  EXPECT_GE(total, client.right) << "the last column leaves the list's right part empty";
}

// The tip the header tooltip of the owner's list shows for a column ("" for
// none).
inline std::wstring HeaderTip(HWND owner, HWND list, int column) {
  struct Search {
    HWND owner, header;
    int column;
    HWND tip;
  } search{owner, reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)), column, nullptr};
  ::EnumThreadWindows(
      ::GetWindowThreadProcessId(owner, nullptr),
      [](HWND window, LPARAM lParam) -> BOOL {
        auto* found = reinterpret_cast<Search*>(lParam);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (_wcsicmp(name, TOOLTIPS_CLASSW) != 0 || ::GetWindow(window, GW_OWNER) != found->owner) return TRUE;
        wchar_t ignored[256] = {};
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        info.hwnd = found->header;
        info.uId = static_cast<UINT_PTR>(found->column);
        info.lpszText = ignored;
        if (!::SendMessageW(window, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) return TRUE;
        found->tip = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.tip) return L"(no tooltip)";
  wchar_t text[256] = {};
  TTTOOLINFOW info{};
  info.cbSize = sizeof(info);
  info.hwnd = search.header;
  info.uId = static_cast<UINT_PTR>(column);
  info.lpszText = text;
  ::SendMessageW(search.tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
  return text;
}

}  // namespace testutil
