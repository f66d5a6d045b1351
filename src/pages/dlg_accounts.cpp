// The accounts dialog and the account dialog; see dlg_accounts.h.
#include "pages/dlg_accounts.h"

#include <string>

#include "pages/account_fields.h"
#include "pages/list_view.h"
#include "res/resource.h"
#include "win32/ddx.h"
#include "win32/message_box.h"
#include "win32/resources.h"

namespace {

// Tells why the list did not take an account; kOk shows nothing. The login is read for the
// duplicate's text alone, so a caller reporting kFull may pass an empty one.
void Refuse(HWND owner, CAccountList::Result result, const TLoginConfig& login) {
  if (result == CAccountList::Result::kDuplicate) {
    win32::AppMessageBox(owner, win32::FormatResString(IDS_DUPLICATE_ACCOUNT, login.m_strUser.c_str()),
                         MB_OK | MB_ICONWARNING);
  } else if (result == CAccountList::Result::kFull) {
    win32::AppMessageBox(owner,
                         win32::FormatResString(IDS_TOO_MANY_ACCOUNTS, static_cast<int>(CNotifierConfig::kMaxLogins)),
                         MB_OK | MB_ICONWARNING);
  }
}

// The account's kind boxes and the check flag bit of each.
constexpr struct {
  int control;
  int bit;
} kKindBoxes[] = {{IDC_ACCOUNT_MAIL, CNotifierConfig::kCheckMail},
                  {IDC_ACCOUNT_APPOINTMENT, CNotifierConfig::kCheckAppointment},
                  {IDC_ACCOUNT_ARTICLE, CNotifierConfig::kCheckArticle},
                  {IDC_ACCOUNT_APPROVAL, CNotifierConfig::kCheckApproval}};

}  // namespace

// The list is held by reference, so what OnOK stores is in the caller's list at once. kNew is the
// largest size_t and never below Count(), and that comparison is how OnInitDialog and OnOK tell
// adding from editing.
CDlgAccount::CDlgAccount(HWND parent, CAccountList& accounts, size_t index)
    : CDialog(IDD_ACCOUNT, parent), m_accounts(accounts), m_nIndex(index) {}

BOOL CDlgAccount::OnInitDialog() {
  TLoginConfig login;
  if (m_nIndex < m_accounts.Count()) {
    login = m_accounts.At(m_nIndex);
  } else {
    login.m_strURL = GetConfig()->NewAccountUrl();
    login.m_bUse = 1;
    login.m_strLanguage = DefaultLanguage();
  }
  // False means from login to the controls. Nothing else here sets m_hLanguageBox, so this
  // exchange has to come before FillLanguageBox uses it.
  win32::CDataExchange dx(m_hWnd, false);
  DDX_AccountFields(dx, login, m_hLanguageBox);
  win32::DDX_Check(dx, IDC_USE, login.m_bUse);
  CPageConnect::FillLanguageBox(m_hLanguageBox, m_listLangItems, login.m_strLanguage);
  const bool ofPage = login.m_nNotifyKinds == TLoginConfig::kKindsOfPage;
  ::CheckDlgButton(m_hWnd, IDC_KINDS_OF_PAGE, ofPage ? BST_CHECKED : BST_UNCHECKED);
  // An account that follows the page shows the page's current kinds, greyed; one with its own
  // choice shows its own bits, open to change.
  ShowKinds(ofPage ? GetConfig()->m_nCheckFlag : login.m_nNotifyKinds, !ofPage);
  ::CheckDlgButton(m_hWnd, IDC_MUTE, login.m_bMute ? BST_CHECKED : BST_UNCHECKED);
  // Comes after the exchange, which would otherwise put the account's own address over the
  // policy's.
  LockAddress();
  return TRUE;
}

// The kind boxes as the bits of kinds say, greyed while the account follows
// the Notification page.
void CDlgAccount::ShowKinds(int kinds, bool own) {
  for (const auto& box : kKindBoxes) {
    ::CheckDlgButton(m_hWnd, box.control, (kinds & box.bit) ? BST_CHECKED : BST_UNCHECKED);
    if (HWND control = ::GetDlgItem(m_hWnd, box.control)) ::EnableWindow(control, own ? TRUE : FALSE);
  }
}

// Under a policy that locks the address, the field holds that one, greyed.
void CDlgAccount::LockAddress() {
  const CNotifierConfig* config = GetConfig();
  if (!config->m_policies.m_bLockWebAccessUrl) return;
  ::SetDlgItemTextW(m_hWnd, IDC_URL, config->NewAccountUrl().c_str());
  ::EnableWindow(::GetDlgItem(m_hWnd, IDC_URL), FALSE);
}

// OK and Test both read through here, so a test tries the same normalized values that OK would
// store, and FailedFor compares like with like. After false, login may be half filled and must be
// dropped.
bool CDlgAccount::ReadFields(TLoginConfig& login) {
  win32::CDataExchange dx(m_hWnd, true);
  DDX_AccountFields(dx, login, m_hLanguageBox);
  win32::DDX_Check(dx, IDC_USE, login.m_bUse);
  if (dx.Failed()) return false;
  login.m_strURL = CAccountList::NormalizeUrl(login.m_strURL);
  login.m_strLanguage = CPageConnect::SelectedLanguage(m_hLanguageBox);
  login.m_nNotifyKinds = TLoginConfig::kKindsOfPage;
  if (::IsDlgButtonChecked(m_hWnd, IDC_KINDS_OF_PAGE) != BST_CHECKED) {
    // Starts from 0 so that no bit of the kKindsOfPage marker mixes with the boxes' bits. No box
    // ticked leaves 0.
    login.m_nNotifyKinds = 0;
    for (const auto& box : kKindBoxes) {
      if (::IsDlgButtonChecked(m_hWnd, box.control) == BST_CHECKED) login.m_nNotifyKinds |= box.bit;
    }
  }
  login.m_bMute = ::IsDlgButtonChecked(m_hWnd, IDC_MUTE) == BST_CHECKED;
  return true;
}

// Each check that fails returns with the dialog still open and the typed values in place;
// EndDialog is reached only once the list has taken the account.
void CDlgAccount::OnOK() {
  TLoginConfig login;
  if (!ReadFields(login)) return;
  // Greying the field is not relied on alone: the normalized address is checked again before the
  // list is touched. Doing it before the question below spares the user a question about an
  // address that is refused anyway.
  if (!GetConfig()->AddressAllowed(login.m_strURL)) {
    win32::AppMessageBox(m_hWnd, win32::FormatResString(IDS_ADDRESS_LOCKED, GetConfig()->NewAccountUrl().c_str()),
                         MB_OK | MB_ICONWARNING);
    return;
  }
  if (m_test.FailedFor(login) &&
      win32::AppMessageBox(m_hWnd, win32::LoadResString(IDS_ASK_STORE_FAILED), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  const CAccountList::Result result =
      m_nIndex < m_accounts.Count() ? m_accounts.Edit(m_nIndex, login) : m_accounts.Add(login);
  if (result != CAccountList::Result::kOk) {
    Refuse(m_hWnd, result, login);
    // The whole e-mail text is selected, so that typing replaces it.
    HWND email = ::GetDlgItem(m_hWnd, IDC_EMAIL);
    ::SetFocus(email);
    ::SendMessageW(email, EM_SETSEL, 0, -1);
    return;
  }
  EndDialog(IDOK);
}

INT_PTR CDlgAccount::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_KINDS_OF_PAGE && HIWORD(wParam) == BN_CLICKED) {
        // Leaving the page's choice starts from it; coming back shows it again.
        ShowKinds(GetConfig()->m_nCheckFlag, ::IsDlgButtonChecked(m_hWnd, IDC_KINDS_OF_PAGE) != BST_CHECKED);
        return TRUE;
      }
      if (LOWORD(wParam) == IDC_TEST && HIWORD(wParam) == BN_CLICKED) {
        TLoginConfig login;
        // ReadFields has already told the user what is wrong, so the click counts as handled.
        if (!ReadFields(login)) return TRUE;
        // ShowRunning disables the button until a result arrives. Without a thread no WM_TEST_DONE
        // would come to enable it again, hence the condition.
        if (m_test.Start(m_hWnd, login)) m_test.ShowRunning(m_hWnd);
        return TRUE;
      }
      break;
    case WM_TEST_DONE:
      // Passed on for a given-up test as well, since OnDone is what takes the record that lParam
      // carries.
      m_test.OnDone(m_hWnd, lParam);
      return TRUE;
  }
  return FALSE;
}

CDlgAccounts::CDlgAccounts(HWND parent, CAccountList& accounts) : CDialog(IDD_ACCOUNTS, parent), m_accounts(accounts) {}

// The order matters: the sizer reads the template before anything moves, the columns and language
// names must exist before Fill writes cells, and RestoreSize comes before Fill so that the columns
// are fitted to the final size and Fill knows whether it may widen the window.
BOOL CDlgAccounts::OnInitDialog() {
  m_hList = ::GetDlgItem(m_hWnd, IDC_ACCOUNTS_LIST);
  m_bShown = false;
  constexpr unsigned kRight = CDialogSizer::kMoveX;
  m_sizer.Attach(m_hWnd, kSection,
                 {{IDC_ACCOUNTS_LIST, CDialogSizer::kStretchX | CDialogSizer::kStretchY},
                  {IDC_ADD, kRight},
                  {IDC_EDIT, kRight},
                  {IDC_REMOVE, kRight},
                  {IDC_MOVE_UP, kRight},
                  {IDC_MOVE_DOWN, kRight},
                  {IDOK, kRight | CDialogSizer::kMoveY}});
  // The widths follow the texts at each Fill.
  static constexpr UINT kColumns[] = {IDS_COL_EMAIL, IDS_COL_URL, IDS_COL_LANGUAGE, IDS_COL_ON};
  const LRESULT style = ::SendMessageW(m_hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  ::SendMessageW(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  for (int i = 0; i < 4; ++i) {
    std::wstring header = win32::LoadResString(kColumns[i]);
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = 60;
    column.pszText = header.data();
    column.iSubItem = i;
    ::SendMessageW(m_hList, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
  }
  m_columns.Attach(m_hWnd, m_hList);
  for (UINT id : {IDS_LANG_KOREAN, IDS_LANG_ENGLISH}) {
    CPageConnect::CLangItem item;
    // A text that cannot be split is left out; Fill then shows the bare language code.
    if (CPageConnect::SplitLangItem(win32::LoadResString(id), item)) m_listLangItems.push_back(item);
  }
  m_sizer.RestoreSize();
  Fill(m_accounts.Count() > 0 ? 0 : -1);
  ::SetFocus(m_hList);
  // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the first
  // control.
  return FALSE;
}

// Rebuilds the whole list in the order of m_accounts. Selected() is used directly as an index into
// the accounts, so the rows must stay in that order, and every change to the accounts must be
// followed by a Fill. A select of -1 or past the end selects nothing.
void CDlgAccounts::Fill(int select) {
  ::SendMessageW(m_hList, LVM_DELETEALLITEMS, 0, 0);
  const std::wstring on = win32::LoadResString(IDS_ACCOUNT_ON);
  const std::wstring off = win32::LoadResString(IDS_ACCOUNT_OFF);
  for (size_t i = 0; i < m_accounts.Count(); ++i) {
    const TLoginConfig& login = m_accounts.At(i);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(i);
    item.pszText = const_cast<wchar_t*>(login.m_strUser.c_str());
    const int row = static_cast<int>(::SendMessageW(m_hList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) continue;
    SetListCell(m_hList, row, 1, login.m_strURL);
    // The code itself is shown when no known language matches it.
    std::wstring language = login.m_strLanguage;
    for (const CPageConnect::CLangItem& lang : m_listLangItems) {
      if (login.m_strLanguage == lang.m_szCode) language = lang.m_szName;
    }
    SetListCell(m_hList, row, 2, language);
    SetListCell(m_hList, row, 3, login.m_bUse ? on : off);
  }
  // Fit returns the width the texts still lack; Widen ignores zero or less. Widening happens at
  // the first Fill only, so a size the user has dragged since is left alone.
  const int missing = m_columns.Fit();
  // Opening at the template's size: as wide as the texts need, when the screen has room.
  if (!m_bShown && !m_sizer.Restored()) m_sizer.Widen(missing);
  m_bShown = true;
  if (select >= 0 && static_cast<size_t>(select) < m_accounts.Count()) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_hList, LVM_SETITEMSTATE, select, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(m_hList, LVM_ENSUREVISIBLE, select, FALSE);
  }
  // Needed even though selecting a row brings LVN_ITEMCHANGED: with nothing to select, this call
  // is what disables the buttons.
  UpdateButtons();
}

// Searching from -1 starts at the first row; the answer is -1 when no row is selected.
int CDlgAccounts::Selected() const {
  return static_cast<int>(::SendMessageW(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// With three accounts last is 2: row 0 can only move down, row 2 only up. In an empty list row and
// last are both -1 and all four buttons are off.
void CDlgAccounts::UpdateButtons() {
  const int row = Selected();
  const int last = static_cast<int>(m_accounts.Count()) - 1;
  // A button about to be disabled must not keep the focus: the keyboard would be stuck.
  const struct {
    int id;
    bool enabled;
  } buttons[] = {
      {IDC_EDIT, row >= 0}, {IDC_REMOVE, row >= 0}, {IDC_MOVE_UP, row > 0}, {IDC_MOVE_DOWN, row >= 0 && row < last}};
  for (const auto& button : buttons) {
    HWND hButton = ::GetDlgItem(m_hWnd, button.id);
    if (!button.enabled && ::GetFocus() == hButton) ::SetFocus(m_hList);
    ::EnableWindow(hButton, button.enabled ? TRUE : FALSE);
  }
}

void CDlgAccounts::AddAccount() {
  // Asked before the dialog opens, so that nobody types an account that cannot be added.
  if (m_accounts.Count() >= CNotifierConfig::kMaxLogins) {
    Refuse(m_hWnd, CAccountList::Result::kFull, TLoginConfig{});
    return;
  }
  CDlgAccount dialog(m_hWnd, m_accounts, CDlgAccount::kNew);
  // Add puts the account at the end, so the last row is the new one.
  if (dialog.DoModal() == IDOK) Fill(static_cast<int>(m_accounts.Count()) - 1);
}

void CDlgAccounts::EditSelected() {
  const int row = Selected();
  // A double-click on the empty part of the list also comes here, with no row selected.
  if (row < 0) return;
  CDlgAccount dialog(m_hWnd, m_accounts, static_cast<size_t>(row));
  if (dialog.DoModal() == IDOK) Fill(row);
}

void CDlgAccounts::RemoveSelected() {
  const int row = Selected();
  if (row < 0) return;
  const std::wstring question =
      win32::FormatResString(IDS_ASK_REMOVE_ACCOUNT, m_accounts.At(static_cast<size_t>(row)).m_strUser.c_str());
  // No is the default button, so pressing Enter by habit after Delete removes nothing.
  if (win32::AppMessageBox(m_hWnd, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
  m_accounts.Remove(static_cast<size_t>(row));
  const int count = static_cast<int>(m_accounts.Count());
  // Keeps the selection in place: removing row 0 of 3 selects the new row 0, removing row 2 of 3
  // selects row 1, and removing the only account gives -1, no selection.
  Fill(row < count ? row : count - 1);
}

void CDlgAccounts::Move(bool up) {
  const int row = Selected();
  if (row < 0) return;
  const auto result = up ? m_accounts.MoveUp(static_cast<size_t>(row)) : m_accounts.MoveDown(static_cast<size_t>(row));
  // The selection follows the account, so repeated clicks keep moving the same one. Any other
  // result changes nothing on screen.
  if (result == CAccountList::Result::kOk) Fill(up ? row - 1 : row + 1);
}

// The sizer goes first: on WM_SIZE the list must have its new width before Refill adapts the
// columns to it.
INT_PTR CDlgAccounts::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (m_sizer.HandleMessage(msg, wParam, lParam)) {
    if (msg == WM_SIZE) m_columns.Refill();
    return TRUE;
  }
  switch (msg) {
    case WM_DESTROY:
      // The window still exists during WM_DESTROY and can be measured; the message is then passed
      // on as not handled.
      m_sizer.SaveSize();
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) break;
      switch (LOWORD(wParam)) {
        case IDC_ADD:
          AddAccount();
          return TRUE;
        case IDC_EDIT:
          EditSelected();
          return TRUE;
        case IDC_REMOVE:
          RemoveSelected();
          return TRUE;
        case IDC_MOVE_UP:
          Move(true);
          return TRUE;
        case IDC_MOVE_DOWN:
          Move(false);
          return TRUE;
      }
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom != IDC_ACCOUNTS_LIST) break;
      if (header->code == LVN_ITEMCHANGED) {
        UpdateButtons();
        // A dialog procedure's return value only says that the message was handled; the answer to
        // the notification itself goes through SetMsgResult.
        SetMsgResult(0);
        return TRUE;
      }
      if (header->code == NM_DBLCLK) {
        EditSelected();
        SetMsgResult(0);
        return TRUE;
      }
      // The cast is valid for LVN_KEYDOWN alone, so the code is tested before wVKey is read.
      if (header->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE) {
        RemoveSelected();
        SetMsgResult(0);
        return TRUE;
      }
      break;
    }
  }
  return FALSE;
}
