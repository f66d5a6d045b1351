// List-view helpers; see list_view.h.
#include "pages/list_view.h"

#include <algorithm>
#include <string>

// Sizes the columns of a list view to their texts and gives the room left over to the last one.
// AutoSizeColumns measures and returns what the last column needs, and FillLastColumn stretches
// that column without going below this need. CFittedColumns ties them together: Attach first, Fit
// once the rows are in, then Refill after each resize with the need Fit remembered. CHeaderTips
// adds a tooltip to headers too narrow for their text and follows width changes by subclassing the
// list.
int ListColumnCount(HWND list) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

namespace {

// Gives at most 255 characters, and an empty text without a header or when the query fails.
std::wstring HeaderText(HWND header, int column) {
  wchar_t text[256] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = text;
  item.cchTextMax = 256;
  if (!header || !::SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item))) return {};
  return text;
}

// The header draws its text between margins of three edges each side, more
// than the list allows for when it sizes a column by its header: the text
// would end in "..." by a pixel.
int HeaderNeed(HWND list, int column) {
  HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  const std::wstring text = HeaderText(header, column);
  // A need of 0 is below any real width, so callers neither widen the column nor show a tip.
  if (text.empty()) return 0;
  HDC dc = ::GetDC(header);
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(header, dc);
  // Three edges on each side make six: a text of 50 pixels with edges of 2 needs 62.
  return size.cx + 6 * ::GetSystemMetrics(SM_CXEDGE);
}

}  // namespace

// Each column gets the width the list finds for its cells and header, raised to HeaderNeed where
// that is more. Drawing is off meanwhile, so the spare column is not seen.
int AutoSizeColumns(HWND list) {
  const int count = ListColumnCount(list);
  if (count == 0) return 0;
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Sized so, the last column would only fill the list, even when its text
  // needs more: an empty column after it for the time of the measure.
  LVCOLUMNW spare{};
  spare.mask = LVCF_WIDTH;
  spare.cx = 0;
  // The insert returns the new column's index. Only when that is the expected one is a column
  // deleted below; otherwise a real column would be lost.
  const bool measured = ::SendMessageW(list, LVM_INSERTCOLUMNW, count, reinterpret_cast<LPARAM>(&spare)) == count;
  for (int i = 0; i < count; ++i) {
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, LVSCW_AUTOSIZE_USEHEADER);
    const int header = HeaderNeed(list, i);
    if (header > static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0))) {
      ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, header);
    }
  }
  // Read while the spare column is still there, so that this is what the texts need and not the
  // stretched width.
  const int need = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, count - 1, 0));
  if (measured) ::SendMessageW(list, LVM_DELETECOLUMN, count, 0);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  return need;
}

// Returns the pixels the list lacks. With a client width of 500, other columns of 380 and a need
// of 90, the last column gets 120 and the result is 0; with others of 450 it gets 90 and the
// result is 40.
int FillLastColumn(HWND list, int need) {
  const int count = ListColumnCount(list);
  if (count == 0) return 0;
  RECT client{};
  ::GetClientRect(list, &client);
  int others = 0;
  for (int i = 0; i < count - 1; ++i) others += static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
  const int cx = std::max(need, static_cast<int>(client.right) - others);
  // Setting an unchanged width would only cause needless header notifications and drawing.
  if (cx != static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, count - 1, 0))) {
    ::SendMessageW(list, LVM_SETCOLUMNWIDTH, count - 1, cx);
  }
  return std::max(0, need - (static_cast<int>(client.right) - others));
}

// The header tells the list of every width it takes, whether the user dragged
// it or the program set it; the list does not always pass that on.
LRESULT CALLBACK CHeaderTips::ListProc(HWND list, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data) {
  // The list handles the message first, so Update reads widths it has already taken over.
  const LRESULT result = ::DefSubclassProc(list, msg, wParam, lParam);
  auto* tips = reinterpret_cast<CHeaderTips*>(data);
  if (msg == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom == tips->m_hHeader && (header->code == HDN_ITEMCHANGEDW || header->code == HDN_ITEMCHANGEDA)) {
      tips->Update();
    }
  } else if (msg == WM_NCDESTROY) {
    ::RemoveWindowSubclass(list, ListProc, id);
  }
  return result;
}

// The subclass keeps a bare pointer to this object, which must stay at its address as long as the
// list is hooked. The tool count restarts at 0 because the new tooltip window has no tools yet.
void CHeaderTips::Attach(HWND owner, HWND list) {
  m_hHeader = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
  m_nTools = 0;
  if (!m_hHeader) return;
  m_hTip =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, nullptr, nullptr);
  if (m_hTip) ::SetWindowSubclass(list, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// Brings the tools in line with the columns, one tool per column index: known ones are updated,
// new ones added, surplus ones deleted. The spare column of AutoSizeColumns can pass through here:
// going from 6 tools to 7 columns adds tool 6, and the next call with 6 columns deletes it.
void CHeaderTips::Update() {
  if (!m_hTip) return;
  HWND list = ::GetParent(m_hHeader);
  const int count = static_cast<int>(::SendMessageW(m_hHeader, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < std::max(count, m_nTools); ++i) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    // The tooltip watches the header's mouse messages by itself, so nothing has to be relayed.
    tool.uFlags = TTF_SUBCLASS;
    tool.hwnd = m_hHeader;
    tool.uId = static_cast<UINT_PTR>(i);
    if (i >= count) {
      ::SendMessageW(m_hTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      continue;
    }
    ::SendMessageW(m_hHeader, HDM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&tool.rect));
    const int width = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
    // An empty text shows no tip.
    std::wstring text = width < HeaderNeed(list, i) ? HeaderText(m_hHeader, i) : std::wstring();
    tool.lpszText = text.data();
    if (i >= m_nTools) {
      ::SendMessageW(m_hTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
      ::SendMessageW(m_hTip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
      ::SendMessageW(m_hTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
  }
  m_nTools = count;
}

void CFittedColumns::Attach(HWND owner, HWND list) {
  m_hList = list;
  m_tips.Attach(owner, list);
}

// Measures everything anew, so it belongs after the rows are in. The result is the width the
// window would have to gain to show all columns.
int CFittedColumns::Fit() {
  if (!m_hList) return 0;
  m_nLastNeed = AutoSizeColumns(m_hList);
  const int missing = FillLastColumn(m_hList, m_nLastNeed);
  m_tips.Update();
  return missing;
}

// Uses the remembered need instead of measuring again, which leaves the other columns as they are,
// including widths the user dragged. Does nothing while no positive need is known.
void CFittedColumns::Refill() {
  if (!m_hList || m_nLastNeed <= 0) return;
  FillLastColumn(m_hList, m_nLastNeed);
  m_tips.Update();
}
