// The accounts dialog on its own thread, driven by its buttons: the rows it
// shows, the refusals of Add at the limit and of Remove without a yes, and
// the order after Move up and Move down. Nothing of it reaches the settings.
#include "pages/dlg_accounts.h"

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/accounts.h"
#include "common/list_view.h"
#include "common/message_boxes.h"
#include "common/wait.h"
#include "res/resource.h"
#include "win32/profile.h"
#include "win32/resources.h"

namespace {

using testutil::WaitUntil;

class DlgAccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
  }
  void TearDown() override {
    if (m_thread.joinable()) {
      ::PostMessageW(m_hwnd, WM_COMMAND, IDCANCEL, 0);
      m_thread.join();
    }
    DestroyConfig();
  }

  void Open(const std::list<TLoginConfig>& logins) {
    GetConfig()->ReplaceLogins(logins);
    m_accounts.Load(*GetConfig());
    m_thread = std::thread([this] { m_dialog.DoModal(); });
    ASSERT_TRUE(WaitUntil([&] { return m_dialog.GetSafeHwnd() && ::IsWindowVisible(m_dialog.GetSafeHwnd()); }, 10000));
    m_hwnd = m_dialog.GetSafeHwnd();
    m_list = ::GetDlgItem(m_hwnd, IDC_ACCOUNTS_LIST);
  }

  // A click on a button, as the dialog manager delivers it; returns once handled.
  void Press(int id) {
    ::SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m_hwnd, id)));
  }

  void Select(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }

  std::vector<std::wstring> Column(int column) {
    std::vector<std::wstring> cells;
    for (int row = 0; row < testutil::ListRowCount(m_list); ++row)
      cells.push_back(testutil::ListCell(m_list, row, column));
    return cells;
  }

  bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(m_hwnd, id)) != FALSE; }

  CAccountList m_accounts;
  CDlgAccounts m_dialog{nullptr, m_accounts};
  std::thread m_thread;
  HWND m_hwnd = nullptr;
  HWND m_list = nullptr;
  testutil::MessageBoxCatcher m_boxes;
};

TEST_F(DlgAccountsTest, RowsButtonsAndOrder) {
  Open({testutil::Account(L"http://a.example", L"a@x", L"pa", TRUE, L"en"),
        testutil::Account(L"http://b.example", L"b@x", L"pb", FALSE, L"ko"),
        testutil::Account(L"http://c.example", L"c@x", L"pc", TRUE, L"en")});
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"a@x", L"b@x", L"c@x"}));
  EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"http://a.example", L"http://b.example", L"http://c.example"}));
  const std::wstring on = win32::LoadResString(IDS_ACCOUNT_ON), off = win32::LoadResString(IDS_ACCOUNT_OFF);
  EXPECT_EQ(Column(3), (std::vector<std::wstring>{on, off, on}));

  // The first row is selected: it cannot go up.
  EXPECT_FALSE(Enabled(IDC_MOVE_UP));
  EXPECT_TRUE(Enabled(IDC_MOVE_DOWN));
  Press(IDC_MOVE_DOWN);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"b@x", L"a@x", L"c@x"}));
  Select(2);
  EXPECT_FALSE(Enabled(IDC_MOVE_DOWN));
  Press(IDC_MOVE_UP);
  EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"b@x", L"c@x", L"a@x"}));
  EXPECT_EQ(m_accounts.At(1).m_strUser, L"c@x") << "the dialog edits the page's copy";

  // Remove asks first; anything but yes keeps the account.
  Press(IDC_REMOVE);
  ASSERT_EQ(m_boxes.Boxes().size(), 1u);
  EXPECT_EQ(m_boxes.Boxes()[0].text, win32::FormatResString(IDS_ASK_REMOVE_ACCOUNT, L"c@x"));
  EXPECT_EQ(m_accounts.Count(), 3u);

  std::list<TLoginConfig> stored;
  GetConfig()->CopyLogins(stored);
  EXPECT_EQ(stored.front().m_strUser, L"a@x") << "nothing reaches the settings";
}

// A long address and server: the columns show them whole; a larger window
// grows the list and is kept for the next time.
TEST_F(DlgAccountsTest, ColumnsFitAndTheSizeIsKept) {
  win32::SetRegistryKey(L"Zentro");
  win32::DeleteProfileSection(CDlgAccounts::kSection);
  const std::list<TLoginConfig> logins = {
      testutil::Account(L"https://webaccess.planning.department.corp.example:8443",
                        L"first.second.third@planning.department.corp.example", L"pa", TRUE, L"ko"),
      testutil::Account(L"http://b.example", L"b@x", L"pb", FALSE, L"en")};
  Open(logins);
  testutil::ExpectColumnsFit(m_list);
  RECT window{}, list{};
  ::GetWindowRect(m_hwnd, &window);
  ::GetWindowRect(m_list, &list);
  const int width = window.right - window.left + 100, height = window.bottom - window.top + 60;
  ::SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  RECT grown{};
  ::GetWindowRect(m_list, &grown);
  EXPECT_EQ(grown.right - grown.left, list.right - list.left + 100);
  EXPECT_EQ(grown.bottom - grown.top, list.bottom - list.top + 60);
  testutil::ExpectColumnsFit(m_list);
  ::PostMessageW(m_hwnd, WM_COMMAND, IDOK, 0);
  m_thread.join();

  Open(logins);
  RECT again{};
  ::GetWindowRect(m_hwnd, &again);
  EXPECT_EQ(again.right - again.left, width);
  EXPECT_EQ(again.bottom - again.top, height);
  win32::DeleteProfileSection(CDlgAccounts::kSection);
}

TEST_F(DlgAccountsTest, AddIsRefusedAtTheLimit) {
  std::list<TLoginConfig> logins;
  for (unsigned i = 0; i < CNotifierConfig::kMaxLogins; ++i)
    logins.push_back(testutil::Account(L"http://gw.example", L"u" + std::to_wstring(i) + L"@x", L"pw"));
  Open(logins);
  Press(IDC_ADD);
  ASSERT_EQ(m_boxes.Boxes().size(), 1u);
  EXPECT_EQ(m_boxes.Boxes()[0].text,
            win32::FormatResString(IDS_TOO_MANY_ACCOUNTS, static_cast<int>(CNotifierConfig::kMaxLogins)));
  EXPECT_EQ(m_accounts.Count(), CNotifierConfig::kMaxLogins);
  EXPECT_EQ(::SendMessageW(m_list, LVM_GETITEMCOUNT, 0, 0), 1000);
}

}  // namespace
