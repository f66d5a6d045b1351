// The "Recent notifications" window, run on its own thread and driven as a
// keyboard user would: what each row shows, the search as it is typed, Enter
// opening the row's page through the recording browser registered as Chrome,
// Clear after its question, a list that changes while open, and the size and
// column widths kept for the next time.
#include "pages/dlg_recent.h"

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/accounts.h"
#include "common/files.h"
#include "common/list_view.h"
#include "common/message_boxes.h"
#include "common/registry.h"
#include "common/wait.h"
#include "core/notify_item.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/profile.h"

namespace {

constexpr wchar_t kChromeKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
constexpr wchar_t kKim[] = L"kim@corp.example";
constexpr wchar_t kLee[] = L"lee@corp.example";
constexpr wchar_t kServer[] = L"http://127.0.0.1:9";
constexpr wchar_t kOtherServer[] = L"http://127.0.0.1:13";

using Row = std::vector<std::wstring>;
using testutil::ReadSharedFile;
using testutil::WaitUntil;

// Seconds since 1970 of a local date and time.
int64_t LocalTime(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
  SYSTEMTIME local{year, month, 0, day, hour, minute, 0, 0}, utc{};
  FILETIME file{};
  EXPECT_TRUE(::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
  EXPECT_TRUE(::SystemTimeToFileTime(&utc, &file));
  ULARGE_INTEGER ticks{{file.dwLowDateTime, file.dwHighDateTime}};
  return static_cast<int64_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

int64_t TodayAt(WORD hour, WORD minute) {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime(now.wYear, now.wMonth, now.wDay, hour, minute);
}

TRecentItem Item(int64_t time, int kind, bool held, const wchar_t* user, const wchar_t* url, const wchar_t* word1,
                 const wchar_t* word2) {
  return TRecentItem{time, kind, held, user, url, word1, word2};
}

// Oldest first, as the program keeps them: one of each kind, one held, one
// of another day, and kim's e-mail also at a second server.
CRecentNotifications Sample() {
  CRecentNotifications recent;
  recent.Add(Item(LocalTime(2025, 12, 24, 18, 30), NOTIFY_MAIL, false, kKim, kServer, L"Lee Minho", L"Lunch"));
  recent.Add(Item(TodayAt(0, 5), NOTIFY_APPOINTMENT, false, kLee, kServer, L"Budget review", L""));
  recent.Add(Item(TodayAt(0, 6), NOTIFY_ARTICLE, true, kKim, kServer, L"Travel", L"Jung"));
  recent.Add(Item(TodayAt(0, 7), NOTIFY_APPROVAL, false, kKim, kOtherServer, L"\uC810\uC2EC \uC608\uC0B0", L"Park"));
  return recent;
}

class DlgRecentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    win32::SetRegistryKey(L"Zentro");
    testreg::DeleteProgramState();
    m_log = testutil::BinFolder() + L"\\recent-test-browser.jsonl";
    ::DeleteFileW(m_log.c_str());
    ::SetEnvironmentVariableW(L"DEVOVIZA_BROWSER_LOG", m_log.c_str());
    m_chrome.Set((testutil::BinFolder() + L"\\browser_recorder.exe").c_str());
    CNotifierConfig* config = GetConfig();
    config->m_strWebBrowser = L"Chrome";
    // The rows' accounts, whose passwords the signed-on address needs.
    win32::Lock lock(config->m_csLogins);
    config->m_listLogins = {testutil::Account(kServer, kKim, L"secret"), testutil::Account(kServer, kLee, L"secret"),
                            testutil::Account(kOtherServer, kKim, L"secret")};
  }
  void TearDown() override {
    if (m_thread.joinable()) Close();
    ::DeleteFileW(m_log.c_str());
    DestroyConfig();
    testreg::DeleteProgramState();
  }

  void Open(CRecentNotifications recent) {
    m_dialog.emplace(nullptr, std::move(recent), [this] { ++m_nCleared; });
    m_thread = std::thread([this] { m_dialog->DoModal(); });
    ASSERT_TRUE(
        WaitUntil([&] { return m_dialog->GetSafeHwnd() && ::IsWindowVisible(m_dialog->GetSafeHwnd()); }, 10000));
    m_hwnd = m_dialog->GetSafeHwnd();
    m_list = ::GetDlgItem(m_hwnd, IDC_RECENT_LIST);
  }

  void Close() {
    ::PostMessageW(m_hwnd, WM_COMMAND, IDCANCEL, 0);
    m_thread.join();
  }

  std::vector<Row> Rows() { return testutil::ListRows(m_list, CDlgRecent::kColumns); }
  void Search(const wchar_t* text) { ::SetDlgItemTextW(m_hwnd, IDC_RECENT_SEARCH, text); }
  void Select(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }
  int Selected() { return static_cast<int>(::SendMessageW(m_list, LVM_GETNEXTITEM, -1, LVNI_SELECTED)); }
  void PressClear() {
    ::PostMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_RECENT_CLEAR, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(m_hwnd, IDC_RECENT_CLEAR)));
  }
  // The log once it holds `launches` whole lines, each a browser started.
  std::string WaitForLaunches(size_t launches) {
    std::string log;
    WaitUntil(
        [&] {
          log = ReadSharedFile(m_log);
          return !log.empty() && log.back() == '\n' &&
                 static_cast<size_t>(std::count(log.begin(), log.end(), '\n')) >= launches;
        },
        20000);
    return log;
  }

  testreg::ScopedKey m_chrome{HKEY_CURRENT_USER, kChromeKey};
  testutil::MessageBoxCatcher m_boxes;
  std::optional<CDlgRecent> m_dialog;
  std::thread m_thread;
  HWND m_hwnd = nullptr;
  HWND m_list = nullptr;
  std::wstring m_log;
  int m_nCleared = 0;
};

TEST_F(DlgRecentTest, ListsNewestFirstWithTimeAccountKindAndWords) {
  Open(Sample());
  wchar_t caption[64] = {};
  ::GetWindowTextW(m_hwnd, caption, 64);
  EXPECT_STREQ(caption, L"Recent notifications");
  std::vector<std::wstring> headers;
  for (int i = 0; i < CDlgRecent::kColumns; ++i) {
    wchar_t text[64] = {};
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = text;
    column.cchTextMax = 64;
    ASSERT_TRUE(::SendMessageW(m_list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column)));
    headers.push_back(text);
  }
  EXPECT_EQ(headers, (std::vector<std::wstring>{L"Time", L"Account", L"Kind", L"Details"}));
  // Today's items by their time alone; the e-mail found at two servers names
  // each; the held one says so; a single word stands alone.
  EXPECT_EQ(Rows(),
            (std::vector<Row>{
                {L"00:07", L"kim@corp.example (127.0.0.1:13)", L"Approval", L"\uC810\uC2EC \uC608\uC0B0 \u2014 Park"},
                {L"00:06", L"kim@corp.example (127.0.0.1:9)", L"Article (held)", L"Travel \u2014 Jung"},
                {L"00:05", L"lee@corp.example", L"Appointment", L"Budget review"},
                {L"2025-12-24 18:30", L"kim@corp.example (127.0.0.1:9)", L"Mail", L"Lee Minho \u2014 Lunch"},
            }));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(m_hwnd, IDC_RECENT_CLEAR)));
}

TEST_F(DlgRecentTest, SearchFiltersAsItIsTyped) {
  Open(Sample());
  struct Case {
    const wchar_t* query;
    std::vector<std::wstring> details;
  };
  const Case cases[] = {
      {L"lunch", {L"Lee Minho \u2014 Lunch"}},                        // a subject, either case
      {L"LEE", {L"Budget review", L"Lee Minho \u2014 Lunch"}},        // an account and a sender
      {L"\uC810\uC2EC", {L"\uC810\uC2EC \uC608\uC0B0 \u2014 Park"}},  // Korean words
      {L"kim jung", {L"Travel \u2014 Jung"}},                         // every word must match
      {L"nobody", {}},                                                //
      {L"",
       {L"\uC810\uC2EC \uC608\uC0B0 \u2014 Park", L"Travel \u2014 Jung",  // all again
        L"Budget review", L"Lee Minho \u2014 Lunch"}},
  };
  for (const Case& c : cases) {
    Search(c.query);
    std::vector<std::wstring> details;
    for (const Row& row : Rows()) details.push_back(row[3]);
    EXPECT_EQ(details, c.details) << "query " << testing::PrintToString(std::wstring(c.query));
  }
}

TEST_F(DlgRecentTest, EnterOpensTheKindsPageOfTheRowsAccount) {
  Open(Sample());
  // Nobody listens there: the address falls back to the logon page, which
  // still names the account, its server and the page to return to.
  Search(L"travel");
  ASSERT_EQ(Rows().size(), 1u);
  // Sent, not posted: a posted one would come after the selection below.
  ::SendMessageW(m_hwnd, WM_COMMAND, IDOK, 0);  // nothing selected: nothing opens
  Select(0);
  ::SendMessageW(m_hwnd, WM_COMMAND, IDOK, 0);
  std::string log = WaitForLaunches(1);
  EXPECT_NE(log.find("http://127.0.0.1:9/Logon.aspx?user=kim@corp.example&ReturnUrl=~%2fBoard%2fDefault.aspx"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << "one launch only: " << log;
  EXPECT_TRUE(::IsWindowVisible(m_hwnd));  // the window stays

  Search(L"park");
  Select(0);
  ::SendMessageW(m_hwnd, WM_COMMAND, IDOK, 0);
  log = WaitForLaunches(2);
  const std::string second = log.substr(log.find('\n') + 1);
  EXPECT_NE(second.find("http://127.0.0.1:13/Logon.aspx?user=kim@corp.example&ReturnUrl=~%2fApproval%2fDefault.aspx"),
            std::string::npos)
      << log;
}

TEST_F(DlgRecentTest, ClearAsksFirstAndEmptiesOnlyOnYes) {
  Open(Sample());
  m_boxes.Answer(IDNO);
  PressClear();
  ASSERT_TRUE(m_boxes.WaitFor(1, 5000));
  EXPECT_EQ(m_boxes.Boxes()[0].text, L"Do you want to clear the list of recent notifications?");
  EXPECT_EQ(m_boxes.Boxes()[0].caption, L"Veltaro7 Notifier");
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(m_nCleared, 0);

  m_boxes.Answer(IDYES);
  PressClear();
  ASSERT_TRUE(m_boxes.WaitFor(2, 5000));
  ASSERT_TRUE(WaitUntil([&] { return Rows().empty(); }, 5000));
  EXPECT_EQ(m_nCleared, 1);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(m_hwnd, IDC_RECENT_CLEAR)));
}

// The program's list changes while the window is open (a new item, a catch-up
// that ends a hold): the search and the selected item stay.
TEST_F(DlgRecentTest, AChangedListKeepsTheSearchAndTheSelection) {
  Open(Sample());
  Search(L"kim");
  ASSERT_EQ(Rows().size(), 3u);
  Select(1);  // the held article
  const CRecentNotifications sample = Sample();
  CRecentNotifications changed;
  for (TRecentItem item : sample.Items()) {
    item.m_bHeld = false;
    changed.Add(item);
  }
  changed.Add(Item(TodayAt(0, 8), NOTIFY_MAIL, false, kKim, kServer, L"Choi", L"Minutes"));
  changed.Add(Item(TodayAt(0, 9), NOTIFY_MAIL, false, kLee, kServer, L"Han", L"Hello"));
  // The window's thread waits in its loop meanwhile; the list's messages go there.
  m_dialog->Update(changed);
  std::vector<std::wstring> kinds;
  for (const Row& row : Rows()) kinds.push_back(row[2]);
  EXPECT_EQ(kinds, (std::vector<std::wstring>{L"Mail", L"Approval", L"Article", L"Mail"}));
  EXPECT_EQ(Selected(), 2);
}

// Stored in pixels at 96 DPI (the test runs at 96, so they are the pixels);
// a stored size smaller than the template gives the template's size.
TEST_F(DlgRecentTest, KeepsItsSizeAndColumnWidthsForTheNextTime) {
  Open(Sample());
  RECT first{};
  ::GetWindowRect(m_hwnd, &first);
  const int width = first.right - first.left + 120, height = first.bottom - first.top + 80;
  ::SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  ::SendMessageW(m_list, LVM_SETCOLUMNWIDTH, 1, 230);
  RECT list{};
  ::GetWindowRect(m_list, &list);
  Close();
  EXPECT_EQ(win32::GetProfileInt(CDlgRecent::kSection, L"Width", 0), static_cast<UINT>(width));
  EXPECT_EQ(win32::GetProfileInt(CDlgRecent::kSection, L"Height", 0), static_cast<UINT>(height));
  EXPECT_EQ(win32::GetProfileInt(CDlgRecent::kSection, L"Column1", 0), 230u);

  Open(Sample());
  RECT again{}, listAgain{};
  ::GetWindowRect(m_hwnd, &again);
  ::GetWindowRect(m_list, &listAgain);
  EXPECT_EQ(again.right - again.left, width);
  EXPECT_EQ(again.bottom - again.top, height);
  // The list grew with the window.
  EXPECT_EQ(listAgain.right - listAgain.left, list.right - list.left);
  EXPECT_EQ(listAgain.bottom - listAgain.top, list.bottom - list.top);
  EXPECT_EQ(::SendMessageW(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 230);
  Close();

  win32::WriteProfileInt(CDlgRecent::kSection, L"Width", 10);
  win32::WriteProfileInt(CDlgRecent::kSection, L"Height", 10);
  Open(Sample());
  ::GetWindowRect(m_hwnd, &again);
  EXPECT_EQ(again.right - again.left, first.right - first.left);
  EXPECT_EQ(again.bottom - again.top, first.bottom - first.top);
}

}  // namespace
