// List-view helpers; see list_view.h.
#include "pages/list_view.h"

#include <algorithm>

int ListColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

namespace {

// The header draws its text between margins of three edges each side, more
// than the list allows for when it sizes a column by its header: the text
// would end in "..." by a pixel.
int HeaderNeed(HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  wchar_t text[256] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = 256;
  if (!header || !::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item))) return 0;
  HDC dc = ::GetDC(header);
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(header, dc);
  return size.cx + 6 * ::GetSystemMetrics(SM_CXEDGE);
}

}  // namespace

int AutoSizeColumns(HWND list) {
  const int count = ListColumnCount(list);
  if (count == 0) return 0;
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Sized so, the last column would only fill the list, even when its text
  // needs more: an empty column after it for the time of the measure.
  LVCOLUMNW spare{};
  spare.mask = LVCF_WIDTH;
  spare.cx = 0;
  const bool measured = ::SendMessageW(list, LVM_INSERTCOLUMNW, count, reinterpret_cast<LPARAM>(&spare)) == count;
  for (int i = 0; i < count; ++i) {
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, LVSCW_AUTOSIZE_USEHEADER);
    const int header = HeaderNeed(list, i);
    if (header > static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0))) {
      ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, header);
    }
  }
  const int need = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, count - 1, 0));
  if (measured) ::SendMessageW(list, LVM_DELETECOLUMN, count, 0);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  return need;
}

int FillLastColumn(HWND list, int need) {
  const int count = ListColumnCount(list);
  if (count == 0) return 0;
  RECT client{};
  ::GetClientRect(list, &client);
  int others = 0;
  for (int i = 0; i < count - 1; ++i) others += static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
  const int cx = std::max(need, static_cast<int>(client.right) - others);
  if (cx != static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, count - 1, 0))) {
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, count - 1, cx);
  }
  return std::max(0, need - (static_cast<int>(client.right) - others));
}
