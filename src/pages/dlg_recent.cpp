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

// Column widths at 96 DPI; the details column takes what the others leave.
constexpr int kDefaultWidths[CDlgRecent::kColumns] = {110, 170, 120, 0};
// The least width of a column at 96 DPI, also applied to stored widths, so that a column dragged
// shut can be seen again at the next opening.
constexpr int kMinColumn = 24;
// The details column gets at least this much when the others leave less; the list then scrolls
// sideways.
constexpr int kMinDetails = 160;
constexpr UINT kColumnTexts[CDlgRecent::kColumns] = {IDS_COL_TIME, IDS_COL_ACCOUNT, IDS_COL_KIND, IDS_COL_DETAILS};

int Scale(int value, UINT dpi) { return CDialogSizer::Scale(value, dpi); }
int Unscale(int value, UINT dpi) { return CDialogSizer::Unscale(value, dpi); }

std::wstring ColumnEntry(int column) { return L"Column" + std::to_wstring(column); }

// The local date and time of an instant (seconds since 1970, UTC).
account_status::TStamp LocalStamp(int64_t utc) {
  constexpr int64_t kFileTimeOf1970 = 11644473600LL;  // seconds from 1601 to 1970
  constexpr int64_t kTicksPerSecond = 10000000LL;
  ULARGE_INTEGER ticks;
  // A FILETIME counts 100 ns ticks from 1601: utc 0 becomes 116444736000000000, the start of 1970.
  ticks.QuadPart = static_cast<ULONGLONG>((utc + kFileTimeOf1970) * kTicksPerSecond);
  const FILETIME universal{ticks.LowPart, ticks.HighPart};
  SYSTEMTIME utcTime{}, local{};
  if (!::FileTimeToSystemTime(&universal, &utcTime) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utcTime, &local)) {
    // When the change to local time fails, UTC is shown instead; an instant that cannot be
    // converted at all leaves every part zero.
    local = utcTime;
  }
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
}

// "mail.corp.example:8080" of "https://mail.corp.example:8080/path".
std::wstring Host(const std::wstring& url) {
  // Without "://" the host starts at 0. Without a slash after it, npos minus start is still a huge
  // count, which substr cuts at the end of the text.
  const size_t scheme = url.find(L"://");
  const size_t start = scheme == std::wstring::npos ? 0 : scheme + 3;
  return url.substr(start, url.find(L'/', start) - start);
}

std::wstring KindText(const TRecentItem& item) {
  std::wstring kind;
  if (item.m_nKind >= NOTIFY_MAIL && item.m_nKind <= NOTIFY_APPROVAL) {
    // The text resources must be numbered in the same order and without gaps as the kinds from
    // NOTIFY_MAIL to NOTIFY_APPROVAL. A kind outside that range gives an empty text.
    kind = win32::LoadResString(IDS_KIND_MAIL + (item.m_nKind - NOTIFY_MAIL));
  }
  return item.m_bHeld ? win32::FormatResString(IDS_RECENT_HELD, kind.c_str()) : kind;
}

std::wstring Details(const TRecentItem& item) {
  if (item.m_strWord1.empty()) return item.m_strWord2;
  if (item.m_strWord2.empty()) return item.m_strWord1;
  return win32::FormatResString(IDS_RECENT_WORDS, item.m_strWord1.c_str(), item.m_strWord2.c_str());
}

// m_bHeld is left out on purpose of the comparison, so a row whose held state alone has changed
// still counts as the same one.
bool SameItem(const TRecentItem& a, const TRecentItem& b) {
  return a.m_nTime == b.m_nTime && a.m_nKind == b.m_nKind && a.m_strUser == b.m_strUser && a.m_strURL == b.m_strURL &&
         a.m_strWord1 == b.m_strWord1 && a.m_strWord2 == b.m_strWord2;
}

}  // namespace

// The window owns its copy of the notifications; later ones reach it through Update only. The
// clear function may be empty.
CDlgRecent::CDlgRecent(HWND parent, CRecentNotifications recent, std::function<void()> clear)
    : CDialog(IDD_RECENT, parent), m_recent(std::move(recent)), m_clear(std::move(clear)) {}

BOOL CDlgRecent::OnInitDialog() {
  m_hList = ::GetDlgItem(m_hWnd, IDC_RECENT_LIST);
  m_hSearch = ::GetDlgItem(m_hWnd, IDC_RECENT_SEARCH);

  m_sizer.Attach(m_hWnd, kSection,
                 {{IDC_RECENT_SEARCH, CDialogSizer::kStretchX},
                  {IDC_RECENT_LIST, CDialogSizer::kStretchX | CDialogSizer::kStretchY},
                  {IDC_RECENT_CLEAR, CDialogSizer::kMoveX | CDialogSizer::kMoveY},
                  {IDCANCEL, CDialogSizer::kMoveX | CDialogSizer::kMoveY}});

  const LRESULT style = ::SendMessageW(m_hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  ::SendMessageW(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  const UINT dpi = win32::WindowDpi(m_hWnd);
  for (int i = 0; i < kColumns; ++i) {
    std::wstring header = win32::LoadResString(kColumnTexts[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // A provisional width, which RestoreSize replaces; the details column's 0 is raised to
    // kMinColumn here.
    column.cx = Scale(std::max(kDefaultWidths[i], kMinColumn), dpi);
    column.pszText = header.data();
    column.iSubItem = i;
    ::SendMessageW(m_hList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  RestoreSize();
  Fill();
  return TRUE;
}

// Before the window exists only the copy is replaced, and OnInitDialog fills the list from it.
void CDlgRecent::Update(CRecentNotifications recent) {
  m_recent = std::move(recent);
  if (m_hWnd) Fill();
}

int CDlgRecent::SelectedRow() const {
  return static_cast<int>(::SendMessageW(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Runs at opening, at each change of the search text, and after Update and Clear. Row i of the
// list is always m_listShown[i]. The selection is remembered by content, read before the rows are
// deleted, because a new query or new notifications shift the row numbers; if the item is no
// longer found, nothing is selected.
void CDlgRecent::Fill() {
  const int selectedRow = SelectedRow();
  const bool hadSelection = selectedRow >= 0 && selectedRow < static_cast<int>(m_listShown.size());
  const TRecentItem selected = hadSelection ? m_listShown[selectedRow] : TRecentItem{};

  // An e-mail at two servers: each row names its server too.
  std::map<std::wstring, std::set<std::wstring>> addresses;
  // Counts over all notifications, not just those found, so that an account's text does not change
  // while the user types a query.
  for (const TRecentItem& item : m_recent.Items()) addresses[item.m_strUser].insert(item.m_strURL);

  const int length = ::GetWindowTextLengthW(m_hSearch);
  // One more character for the terminator that GetWindowTextW writes; the resize then cuts to what
  // was copied. For "mail" the buffer holds 5 and the query ends with 4.
  std::wstring query(static_cast<size_t>(length) + 1, L'\0');
  query.resize(static_cast<size_t>(::GetWindowTextW(m_hSearch, query.data(), length + 1)));

  // Taken once, so that every row is compared with the same moment.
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
    // A row that could not be inserted is left out of m_listShown too, or the later rows would
    // open the wrong item.
    if (index < 0) continue;
    const std::wstring account =
        addresses[item.m_strUser].size() > 1
            ? win32::FormatResString(IDS_RECENT_ACCOUNT_AT, item.m_strUser.c_str(), Host(item.m_strURL).c_str())
            : item.m_strUser;
    SetListCell(m_hList, index, 1, account);
    SetListCell(m_hList, index, 2, KindText(item));
    SetListCell(m_hList, index, 3, Details(item));
    // Of several equal items, the first one keeps the selection.
    if (hadSelection && keep < 0 && SameItem(item, selected)) keep = index;
    // Stores a copy, so the shown rows stay valid when Update replaces m_recent.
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

// The stored size (see CDialogSizer); then the stored column widths, or the
// details column filling the list.
void CDlgRecent::RestoreSize() {
  const UINT dpi = win32::WindowDpi(m_hWnd);
  // Must come before the list is measured, as the details column fills the width that the window's
  // final size gives.
  m_sizer.RestoreSize();

  RECT list{};
  ::GetClientRect(m_hList, &list);
  int others = 0;
  for (int i = 0; i < kColumns; ++i) {
    const int stored = static_cast<int>(win32::GetProfileInt(kSection, ColumnEntry(i).c_str(), 0));
    // A stored 0 means no width was kept; the bounds are applied at 96 DPI, before scaling.
    int cx = stored > 0 ? Scale(std::clamp(stored, kMinColumn, 4000), dpi) : 0;
    if (cx == 0 && i < kColumns - 1) cx = Scale(kDefaultWidths[i], dpi);
    // At 96 DPI the default columns take 110 + 170 + 120 = 400: a list 700 wide leaves 300 for the
    // details, one 500 wide leaves 100, which is raised to 160.
    if (cx == 0) cx = std::max(Scale(kMinDetails, dpi), static_cast<int>(list.right) - others);
    ::SendMessageW(m_hList, LVM_SETCOLUMNWIDTH, i, cx);
    others += cx;
  }
}

// Called in WM_DESTROY, when the list, a child window, still exists and can give its widths. They
// are stored at 96 DPI, as RestoreSize reads them.
void CDlgRecent::SaveSize() {
  const UINT dpi = win32::WindowDpi(m_hWnd);
  m_sizer.SaveSize();
  for (int i = 0; i < kColumns; ++i) {
    const int cx = static_cast<int>(::SendMessageW(m_hList, LVM_GETCOLUMNWIDTH, i, 0));
    if (cx > 0) win32::WriteProfileInt(kSection, ColumnEntry(i).c_str(), Unscale(cx, dpi));
  }
}

void CDlgRecent::OpenRow(int row) {
  // A double-click beside the rows and Enter without a selection both arrive as -1.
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
  // The caller's notifications and this window's copy are separate, so both are cleared; the Fill
  // that follows also disables the Clear button.
  if (m_clear) m_clear();
  m_recent.Clear();
  Fill();
}

// Enter: the selected row, as a double-click would; the window stays.
void CDlgRecent::OnOK() { OpenRow(SelectedRow()); }

INT_PTR CDlgRecent::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_sizer.HandleMessage(msg, wParam, lParam)) return TRUE;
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
        // iItem is the row that was clicked, or -1 on the empty part, which OpenRow ignores.
        OpenRow(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        SetMsgResult(0);
        return TRUE;
      }
      break;
    }
    case WM_DESTROY:
      SaveSize();
      break;
  }
  return FALSE;
}
