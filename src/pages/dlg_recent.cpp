// The "Recent notifications" window; see dlg_recent.h.
#include "pages/dlg_recent.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/account_status.h"
#include "core/notify_item.h"
#include "net/sign_on.h"
#include "pages/browser_launcher.h"
#include "pages/dlg_summary.h"
#include "pages/list_view.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/dpi.h"
#include "win32/message_box.h"
#include "win32/profile.h"
#include "win32/resources.h"

namespace {

constexpr int kBaseDpi = 96;  // the stored sizes are pixels at this DPI
// Column widths at 96 DPI; the details column takes what the others leave.
constexpr int kDefaultWidths[CDlgRecent::kColumns] = {110, 170, 120, 0};
constexpr int kMinColumn = 24;
constexpr int kMinDetails = 160;
constexpr UINT kColumnTexts[CDlgRecent::kColumns] = {IDS_COL_TIME, IDS_COL_ACCOUNT, IDS_COL_KIND, IDS_COL_DETAILS};

int Scale(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), kBaseDpi); }
int Unscale(int value, UINT dpi) { return ::MulDiv(value, kBaseDpi, static_cast<int>(dpi)); }

std::wstring ColumnEntry(int column) { return L"Column" + std::to_wstring(column); }

// The local date and time of an instant (seconds since 1970, UTC).
account_status::TStamp LocalStamp(int64_t utc) {
  constexpr int64_t kFileTimeOf1970 = 11644473600LL;  // seconds from 1601 to 1970
  constexpr int64_t kTicksPerSecond = 10000000LL;
  ULARGE_INTEGER ticks;
  ticks.QuadPart = static_cast<ULONGLONG>((utc + kFileTimeOf1970) * kTicksPerSecond);
  const FILETIME universal{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME utcTime{}, local{};
  if (!::FileTimeToSystemTime(&universal, &utcTime) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local)) {
    local = utcTime;
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

// "mail.corp.example:8080" of "https://mail.corp.example:8080/path".
std::wstring Host(const std::wstring& url) {
  const size_t scheme = url.find(L"://");
  const size_t start = scheme == std::wstring::npos ? 0 : scheme + 3;
  return url.substr(start, url.find(L'/', start) - start);
}

std::wstring KindText(const TRecentItem& item) {
  std::wstring kind;
  if (item.m_nKind >= NOTIFY_MAIL && item.m_nKind <= NOTIFY_APPROVAL) {
    kind = win32::LoadResString(IDS_KIND_MAIL + (item.m_nKind - NOTIFY_MAIL));
  }
  return item.m_bHeld ? win32::FormatResString(IDS_RECENT_HELD, kind.c_str()) : kind;
}

std::wstring Details(const TRecentItem& item) {
  if (item.m_strWord1.empty()) return item.m_strWord2;
  if (item.m_strWord2.empty()) return item.m_strWord1;
  return win32::FormatResString(IDS_RECENT_WORDS, item.m_strWord1.c_str(), item.m_strWord2.c_str());
}

bool SameItem(const TRecentItem& a, const TRecentItem& b) {
  return a.m_nTime == b.m_nTime && a.m_nKind == b.m_nKind && a.m_strUser == b.m_strUser && a.m_strURL == b.m_strURL &&
         a.m_strWord1 == b.m_strWord1 && a.m_strWord2 == b.m_strWord2;
}

}  // namespace

CDlgRecent::CDlgRecent(HWND parent, CRecentNotifications recent, std::function<void()> clear)
    : CDialog(IDD_RECENT, parent), m_recent(std::move(recent)), m_clear(std::move(clear)) {}

BOOL CDlgRecent::OnInitDialog() {
  m_hList = ::GetDlgItem(m_hWnd, IDC_RECENT_LIST);
  m_hSearch = ::GetDlgItem(m_hWnd, IDC_RECENT_SEARCH);

  // Where the template puts each control that follows the window's size.
  RECT client{}, window{};
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(m_hWnd, &window);
  m_templateClient = {client.right, client.bottom};
  m_minTrack = {window.right - window.left, window.bottom - window.top};
  const TPlacement placements[] = {{IDC_RECENT_SEARCH, {}, true, false, false, false},
                                   {IDC_RECENT_LIST, {}, true, true, false, false},
                                   {IDC_RECENT_CLEAR, {}, false, false, true, true},
                                   {IDCANCEL, {}, false, false, true, true}};
  for (TPlacement placement : placements) {
    HWND control = ::GetDlgItem(m_hWnd, placement.id);
    if (!control) continue;
    ::GetWindowRect(control, &placement.rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&placement.rect), 2);
    m_listPlacements.push_back(placement);
  }

  const LRESULT style = ::SendMessageW(m_hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  ::SendMessageW(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  const UINT dpi = win32::WindowDpi(m_hWnd);
  for (int i = 0; i < kColumns; ++i) {
    std::wstring header = win32::LoadResString(kColumnTexts[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = Scale(std::max(kDefaultWidths[i], kMinColumn), dpi);
    column.pszText = header.data();
    column.iSubItem = i;
    ::SendMessageW(m_hList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  RestoreSize();
  Fill();
  return TRUE;
}

void CDlgRecent::Update(CRecentNotifications recent) {
  m_recent = std::move(recent);
  if (m_hWnd) Fill();
}

int CDlgRecent::SelectedRow() const {
  return static_cast<int>(::SendMessageW(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CDlgRecent::Fill() {
  const int selectedRow = SelectedRow();
  const bool hadSelection = selectedRow >= 0 && selectedRow < static_cast<int>(m_listShown.size());
  const TRecentItem selected = hadSelection ? m_listShown[selectedRow] : TRecentItem{};

  // An e-mail at two servers: each row names its server too.
  std::map<std::wstring, std::set<std::wstring>> addresses;
  for (const TRecentItem& item : m_recent.Items()) addresses[item.m_strUser].insert(item.m_strURL);

  const int length = ::GetWindowTextLengthW(m_hSearch);
  std::wstring query(static_cast<size_t>(length) + 1, L'\0');
  query.resize(static_cast<size_t>(::GetWindowTextW(m_hSearch, query.data(), length + 1)));

  const account_status::TStamp now = LocalNow();
  ::SendMessageW(m_hList, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
  m_listShown.clear();
  int keep = -1;
  for (const TRecentItem* found : m_recent.Find(query)) {
    const TRecentItem& item = *found;
    const std::wstring time = account_status::StampText(LocalStamp(item.m_nTime), now);
    LVITEMW row{};
    row.mask = LVIF_TEXT;
    row.iItem = static_cast<int>(m_listShown.size());
    row.pszText = const_cast<wchar_t*>(time.c_str());
    const int index = static_cast<int>(::SendMessageW(m_hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row)));
    if (index < 0) continue;
    const std::wstring account =
        addresses[item.m_strUser].size() > 1
            ? win32::FormatResString(IDS_RECENT_ACCOUNT_AT, item.m_strUser.c_str(), Host(item.m_strURL).c_str())
            : item.m_strUser;
    SetListCell(m_hList, index, 1, account);
    SetListCell(m_hList, index, 2, KindText(item));
    SetListCell(m_hList, index, 3, Details(item));
    if (hadSelection && keep < 0 && SameItem(item, selected)) keep = index;
    m_listShown.push_back(item);
  }
  if (keep >= 0) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_hList, LVM_SETITEMSTATE, keep, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(m_hList, LVM_ENSUREVISIBLE, keep, FALSE);
  }
  ::SendMessageW(m_hList, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(m_hList, nullptr, TRUE);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_RECENT_CLEAR), m_recent.Items().empty() ? FALSE : TRUE);
}

void CDlgRecent::Layout(int width, int height) {
  const int dx = width - m_templateClient.cx;
  const int dy = height - m_templateClient.cy;
  HDWP positions = ::BeginDeferWindowPos(static_cast<int>(m_listPlacements.size()));
  for (const TPlacement& placement : m_listPlacements) {
    RECT r = placement.rect;
    if (placement.stretchX) r.right += dx;
    if (placement.stretchY) r.bottom += dy;
    if (placement.moveX) OffsetRect(&r, dx, 0);
    if (placement.moveY) OffsetRect(&r, 0, dy);
    HWND control = ::GetDlgItem(m_hWnd, placement.id);
    if (positions) {
      positions = ::DeferWindowPos(positions, control, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (positions) ::EndDeferWindowPos(positions);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The stored size at this DPI, never smaller than the template nor larger
// than the work area; then the stored column widths, or the details column
// filling the list.
void CDlgRecent::RestoreSize() {
  const UINT dpi = win32::WindowDpi(m_hWnd);
  const int width = static_cast<int>(win32::GetProfileInt(kSection, L"Width", 0));
  const int height = static_cast<int>(win32::GetProfileInt(kSection, L"Height", 0));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (width > 0 && height > 0 && ::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& area = monitor.rcWork;
    const int cx = std::clamp(Scale(width, dpi), static_cast<int>(m_minTrack.x),
                              std::max(static_cast<int>(m_minTrack.x), static_cast<int>(area.right - area.left)));
    const int cy = std::clamp(Scale(height, dpi), static_cast<int>(m_minTrack.y),
                              std::max(static_cast<int>(m_minTrack.y), static_cast<int>(area.bottom - area.top)));
    ::SetWindowPos(m_hWnd, nullptr, area.left + std::max(0, static_cast<int>(area.right - area.left) - cx) / 2,
                   area.top + std::max(0, static_cast<int>(area.bottom - area.top) - cy) / 2, cx, cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }

  RECT list{};
  ::GetClientRect(m_hList, &list);
  int others = 0;
  for (int i = 0; i < kColumns; ++i) {
    const int stored = static_cast<int>(win32::GetProfileInt(kSection, ColumnEntry(i).c_str(), 0));
    int cx = stored > 0 ? Scale(std::clamp(stored, kMinColumn, 4000), dpi) : 0;
    if (cx == 0 && i < kColumns - 1) cx = Scale(kDefaultWidths[i], dpi);
    if (cx == 0) cx = std::max(Scale(kMinDetails, dpi), static_cast<int>(list.right) - others);
    ::SendMessageW(m_hList, LVM_SETCOLUMNWIDTH, i, cx);
    others += cx;
  }
}

void CDlgRecent::SaveSize() {
  const UINT dpi = win32::WindowDpi(m_hWnd);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (::GetWindowPlacement(m_hWnd, &placement)) {
    const RECT& r = placement.rcNormalPosition;
    win32::WriteProfileInt(kSection, L"Width", Unscale(r.right - r.left, dpi));
    win32::WriteProfileInt(kSection, L"Height", Unscale(r.bottom - r.top, dpi));
  }
  for (int i = 0; i < kColumns; ++i) {
    const int cx = static_cast<int>(::SendMessageW(m_hList, LVM_GETCOLUMNWIDTH, i, 0));
    if (cx > 0) win32::WriteProfileInt(kSection, ColumnEntry(i).c_str(), Unscale(cx, dpi));
  }
}

void CDlgRecent::OpenRow(int row) {
  if (row < 0 || row >= static_cast<int>(m_listShown.size())) return;
  const TRecentItem& item = m_listShown[row];
  std::wstring url;
  BuildSignOnUrl({item.m_strUser, item.m_strURL}, ReturnPathForKind(item.m_nKind), url);
  // An account removed meanwhile leaves no address: open nothing.
  if (!url.empty()) LaunchBrowser(url, GetConfig()->m_strWebBrowser);
}

void CDlgRecent::AskAndClear() {
  if (win32::AppMessageBox(m_hWnd, win32::LoadResString(IDS_ASK_CLEAR_RECENT), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  if (m_clear) m_clear();
  m_recent.Clear();
  Fill();
}

// Enter: the selected row, as a double-click would; the window stays.
void CDlgRecent::OnOK() { OpenRow(SelectedRow()); }

INT_PTR CDlgRecent::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_RECENT_SEARCH && HIWORD(wParam) == EN_CHANGE) {
        Fill();
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_RECENT_CLEAR && HIWORD(wParam) == BN_CLICKED) {
        AskAndClear();
        return TRUE;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == IDC_RECENT_LIST && header->code == NM_DBLCLK) {
        OpenRow(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        SetMsgResult(0);
        return TRUE;
      }
      break;
    }
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) Layout(LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_GETMINMAXINFO:
      if (m_minTrack.x > 0) {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = m_minTrack;
        return TRUE;
      }
      break;
    case WM_DESTROY:
      SaveSize();
      break;
  }
  return FALSE;
}
