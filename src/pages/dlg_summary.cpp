// The "New notification" dialog; see dlg_summary.h.
#include "pages/dlg_summary.h"

#include <iterator>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "net/sign_on.h"
#include "pages/browser_launcher.h"
#include "pages/list_view.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/message_box.h"
#include "win32/resources.h"

// Fills the account list once, when the dialog opens, by pairing each account in use with its
// entry on the status board. Each row carries as item data an index into m_listRowAccounts, and
// GoToSelected follows that index back to the account key to build the sign-on address.
// HandleMessage offers messages to the sizer first and then routes clicks, selection changes and
// double-clicks. The window's size is restored at the end of OnInitDialog and saved on WM_DESTROY.
account_status::TStatusFormats LoadStatusFormats() {
  account_status::TStatusFormats f;
  f.m_strNotConnected = win32::LoadResString(IDS_STATUS_NOT_CONNECTED);
  f.m_strAccountNotConnected = win32::LoadResString(IDS_STATUS_ACCOUNT_NOT_CONNECTED);
  f.m_strSeveral = win32::LoadResString(IDS_STATUS_SEVERAL);
  f.m_strChecked = win32::LoadResString(IDS_STATUS_CHECKED);
  f.m_strNotChecked = win32::LoadResString(IDS_STATUS_NOT_CHECKED);
  f.m_strUnreachable = win32::LoadResString(IDS_STATUS_UNREACHABLE);
  f.m_strTimedOut = win32::LoadResString(IDS_STATUS_TIMED_OUT);
  f.m_strHttpStatus = win32::LoadResString(IDS_STATUS_HTTP);
  f.m_strBadAnswer = win32::LoadResString(IDS_STATUS_BAD_ANSWER);
  f.m_strServerError = win32::LoadResString(IDS_STATUS_SERVER_ERROR);
  f.m_strServerErrorText = win32::LoadResString(IDS_STATUS_SERVER_ERROR_TEXT);
  f.m_strNoPassword = win32::LoadResString(IDS_STATUS_NO_PASSWORD);
  f.m_strCertificate = win32::LoadResString(IDS_STATUS_CERTIFICATE);
  f.m_strProxyAuth = win32::LoadResString(IDS_STATUS_PROXY_AUTH);
  f.m_strOffline = win32::LoadResString(IDS_STATUS_OFFLINE);
  return f;
}

account_status::TStamp LocalNow() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute};
}

CDlgSummary::CDlgSummary(HWND parent, account_status::CStatusBoard status, std::function<void()> recent)
    : CDialog(IDD_SUMMARY, parent), m_status(std::move(status)), m_recent(std::move(recent)) {}

BOOL CDlgSummary::OnInitDialog() {
  m_hList = ::GetDlgItem(m_hWnd, IDC_ACCOUNT_LIST);
  // The list takes up extra room in both directions while the buttons keep their distance to the
  // edges. The sizer must be attached before RestoreSize is called below.
  m_sizer.Attach(m_hWnd, kSection,
                 {{IDC_ACCOUNT_LIST, CDialogSizer::kStretchX | CDialogSizer::kStretchY},
                  {IDC_RECENT, CDialogSizer::kMoveY},
                  {IDC_GOTO, CDialogSizer::kMoveX | CDialogSizer::kMoveY},
                  {IDCANCEL, CDialogSizer::kMoveX | CDialogSizer::kMoveY}});
  struct Column {
    UINT text;
    int format;
  };
  // The widths follow the texts once the rows are in.
  static constexpr Column kColumns[] = {
      {IDS_COL_EMAIL, LVCFMT_LEFT},     {IDS_COL_MAIL, LVCFMT_CENTER},     {IDS_COL_APPOINTMENT, LVCFMT_CENTER},
      {IDS_COL_ARTICLE, LVCFMT_CENTER}, {IDS_COL_APPROVAL, LVCFMT_CENTER}, {IDS_COL_STATUS, LVCFMT_LEFT},
  };
  // The styles already set are read and kept; the set message without a mask would otherwise
  // replace them all.
  const LRESULT style = ::SendMessageW(m_hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  ::SendMessageW(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    std::wstring header = win32::LoadResString(kColumns[i].text);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = kColumns[i].format;
    // A provisional width: Fit sets the real ones below.
    column.cx = 60;
    column.pszText = header.data();
    column.iSubItem = i;
    ::SendMessageW(m_hList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  m_columns.Attach(m_hWnd, m_hList);

  const account_status::TStatusFormats statusFormats = LoadStatusFormats();
  // Taken once, so that the status texts of all rows refer to the same moment.
  const account_status::TStamp now = LocalNow();
  std::list<TLoginConfig> logins;
  GetConfig()->CopyLogins(logins);
  int row = 0;
  m_listRowAccounts.clear();
  for (const TLoginConfig& login : logins) {
    // Skipped before the row number and the key list move on, so accounts not in use leave no gap
    // in either.
    if (!login.m_bUse) continue;
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row;
    // The structure serves for reading and writing, so its text pointer is not const; an insert
    // only reads from it.
    item.pszText = const_cast<wchar_t*>(login.m_strUser.c_str());
    // The index the key gets from the push_back that follows, so this line must stay before it:
    // the third account in use gets 2.
    item.lParam = static_cast<LPARAM>(m_listRowAccounts.size());
    m_listRowAccounts.push_back(login.Key());
    // Where the item really went; the cells below use this index, not the one asked for.
    const int index = static_cast<int>(::SendMessageW(m_hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The key of a failed insert stays in m_listRowAccounts, which does no harm to the others
    // because item data comes from that list's size and not from the row. If the second of three
    // inserts fails, the two rows carry 0 and 2 and still find their own keys.
    if (index < 0) continue;
    // An account without an answer yet has no counts.
    const account_status::TAccountStatus* status = m_status.Find(login.Key());
    // Stands in for the counts only; CellText gets the pointer itself, so it can still tell a
    // missing answer from a real one.
    const account_status::TAccountStatus none;
    const account_status::TAccountStatus& counts = status ? *status : none;
    SetListCell(m_hList, index, 1, text::Format(L"%d", counts.m_nMailCount));
    SetListCell(m_hList, index, 2, text::Format(L"%d", counts.m_nAppointmentCount));
    SetListCell(m_hList, index, 3, text::Format(L"%d", counts.m_nArticleCount));
    SetListCell(m_hList, index, 4, text::Format(L"%d", counts.m_nApprovalCount));
    SetListCell(m_hList, index, 5, account_status::CellText(status, now, statusFormats, m_status.Offline()));
    ++row;
  }
  // The size comes first because Fit stretches the last column over the list's width at that
  // moment. Fit then returns the pixels still lacking, which widen the window only if no saved
  // size was restored.
  m_sizer.RestoreSize();
  const int missing = m_columns.Fit();
  // Opening at the template's size: as wide as the texts need, when the screen has room.
  if (!m_sizer.Restored()) m_sizer.Widen(missing);
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GOTO), FALSE);
  return TRUE;
}

// Goes by the one item in the notification, not by the selection as a whole: an item losing its
// selection disables the button, one gaining it enables it.
void CDlgSummary::OnItemChanged(const NMLISTVIEW* change) {
  // Without a state change, uNewState says nothing about the selection.
  if (!(change->uChanged & LVIF_STATE)) return;
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_GOTO), (change->uNewState & LVIS_SELECTED) ? TRUE : FALSE);
}

// Reached from the button and from a double-click. A double-click on the empty part of the list
// also arrives here, so having no selection is a normal case and gets a message.
void CDlgSummary::GoToSelected() {
  const int row = static_cast<int>(::SendMessageW(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0) {
    win32::AppMessageBox(m_hWnd, win32::LoadResString(IDS_SELECT_ACCOUNT), MB_ICONWARNING);
    return;
  }
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // The account is found through the item data, since a row's position need not match the key's
  // index.
  if (!::SendMessageW(m_hList, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return;
  const size_t index = static_cast<size_t>(item.lParam);
  if (index >= m_listRowAccounts.size()) return;
  std::wstring url;
  BuildSignOnUrl(m_listRowAccounts[index], kReturnHome, url);
  // The url starts out empty, so it also ends the attempt here when nothing was built.
  if (url.empty()) return;
  LaunchBrowser(url, GetConfig()->m_strWebBrowser);
}

INT_PTR CDlgSummary::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_sizer.HandleMessage(msg, wParam, lParam)) {
    // Done after the sizer has handled the message, so that the last column is fitted to the
    // list's new width.
    if (msg == WM_SIZE) m_columns.Refill();
    return TRUE;
  }
  switch (msg) {
    case WM_DESTROY:
      // The window still exists during WM_DESTROY, so its size can still be read.
      m_sizer.SaveSize();
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_GOTO && HIWORD(wParam) == BN_CLICKED) {
        GoToSelected();
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_RECENT && HIWORD(wParam) == BN_CLICKED) {
        // Calling an empty std::function would throw.
        if (m_recent) m_recent();
        return TRUE;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom != IDC_ACCOUNT_LIST) break;
      if (header->code == LVN_ITEMCHANGED) {
        OnItemChanged(reinterpret_cast<const NMLISTVIEW*>(lParam));
        // TRUE from a dialog procedure only says that the message was handled; the answer to the
        // notification itself is set separately.
        SetMsgResult(0);
        return TRUE;
      }
      if (header->code == NM_DBLCLK) {
        GoToSelected();
        SetMsgResult(0);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
