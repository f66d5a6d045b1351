// The "New notification" dialog, run on its own thread and driven like a user
// would: rows and columns, "Go to" following the selection, the warning
// without a selection, and which account "Go to" opens (through the
// recording browser registered as Chrome).
#include "pages/dlg_summary.h"

#include <windows.h>
// The common controls need the base types first.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/accounts.h"
#include "common/files.h"
#include "common/list_view.h"
#include "common/message_boxes.h"
#include "common/registry.h"
#include "common/wait.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/handles.h"
#include "win32/profile.h"
#include "win32/resources.h"

namespace {

// Mouse buttons that reached the dialog's thread, whatever became of them.
std::atomic<int> g_buttonsArrived{0};
LRESULT CALLBACK CountButtons(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  if (code >= 0 && wParam == PM_REMOVE && msg->message >= WM_LBUTTONDOWN && msg->message <= WM_LBUTTONDBLCLK)
    ++g_buttonsArrived;
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

constexpr wchar_t kChromeKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";
constexpr wchar_t kSelectAccount[] = L"Select a login account you want to go to.";

using testutil::ReadSharedFile;
using testutil::WaitUntil;

// An account of the settings and the counts of its last answer, which the
// board the dialog is given holds.
struct TRow {
  TLoginConfig login;
  int mail, appointment, article, approval;
};

TRow Account(const wchar_t* url, const wchar_t* user, BOOL use, int mail, int appointment, int article, int approval) {
  return TRow{testutil::Account(url, user, L"secret", use), mail, appointment, article, approval};
}

class DlgSummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&icc);
    m_log = testutil::BinFolder() + L"\\summary-test-browser.jsonl";
    ::DeleteFileW(m_log.c_str());
    ::SetEnvironmentVariableW(L"DEVOVIZA_BROWSER_LOG", m_log.c_str());
    m_chrome.Set((testutil::BinFolder() + L"\\browser_recorder.exe").c_str());
    CNotifierConfig* config = GetConfig();
    config->m_strWebBrowser = L"Chrome";
    win32::Lock lock(config->m_csLogins);
    config->m_listLogins.clear();
  }
  void TearDown() override {
    if (m_thread.joinable()) {
      if (HWND dlg = m_dialog->GetSafeHwnd()) ::PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
      m_thread.join();
    }
    ::DeleteFileW(m_log.c_str());
    DestroyConfig();
  }

  void SetAccounts(const std::vector<TRow>& rows) {
    CNotifierConfig* config = GetConfig();
    win32::Lock lock(config->m_csLogins);
    config->m_listLogins.clear();
    m_board = {};
    for (const TRow& row : rows) {
      config->m_listLogins.push_back(row.login);
      m_board.SetCounts(row.login.Key(), row.mail, row.appointment, row.article, row.approval);
    }
  }

  // Opens the dialog on its own thread; its message boxes are watched from
  // there too, so the test thread can drive and check. Without a board of its
  // own it gets the counts of SetAccounts.
  void Open(std::optional<account_status::CStatusBoard> status = std::nullopt) {
    m_dialog.emplace(nullptr, status ? std::move(*status) : m_board);
    m_thread = std::thread([this] {
      HHOOK hook = ::SetWindowsHookExW(WH_GETMESSAGE, CountButtons, nullptr, ::GetCurrentThreadId());
      m_result = m_dialog->DoModal();
      ::UnhookWindowsHookEx(hook);
    });
    ASSERT_TRUE(
        WaitUntil([&] { return m_dialog->GetSafeHwnd() && ::IsWindowVisible(m_dialog->GetSafeHwnd()); }, 10000));
    m_hwnd = m_dialog->GetSafeHwnd();
    m_list = ::GetDlgItem(m_hwnd, IDC_ACCOUNT_LIST);
  }

  INT_PTR Close() {
    ::PostMessageW(m_hwnd, WM_COMMAND, IDCANCEL, 0);
    m_thread.join();
    return m_result;
  }

  std::vector<std::vector<std::wstring>> Rows() { return testutil::ListRows(m_list, 6); }

  void Select(int row, bool selected) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    ::SendMessageW(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }

  bool GoToEnabled() { return ::IsWindowEnabled(::GetDlgItem(m_hwnd, IDC_GOTO)); }
  void PressGoTo() {
    ::PostMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_GOTO, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(m_hwnd, IDC_GOTO)));
  }

  void DoubleClickAt(POINT client) {
    ::ClientToScreen(m_list, &client);
    // Under load Wine now and then drops injected input before it reaches
    // any thread of ours (the dialog loses the front at the same moment). That
    // loss, and only that one, is seen by the message hook and the input sent
    // again; whatever reached the dialog must then work the first time.
    for (int attempt = 0; attempt < 3; ++attempt) {
      BringToFront();
      if (::testing::Test::HasFatalFailure()) return;
      MovePointerTo(client);
      if (::testing::Test::HasFatalFailure()) return;
      g_buttonsArrived = 0;
      INPUT input[4] = {};
      for (int i = 0; i < 4; ++i) {
        input[i] = PointerAt(client);
        input[i].mi.dwFlags |= (i % 2 == 0) ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
      }
      ::SendInput(4, input, sizeof(INPUT));
      if (WaitUntil([] { return g_buttonsArrived >= 3; }, 3000)) return;
      ASSERT_EQ(g_buttonsArrived, 0) << "only part of the double-click reached the dialog";
      std::fprintf(stderr, "the double-click never reached the dialog (in front: %s); sent again\n",
                   ForegroundClass().c_str());
    }
    FAIL() << "three double-clicks never reached the dialog";
  }

  void BringToFront() {
    // Input reaches the dialog reliably once it is the active window. Under
    // load the first request can be undone by the dialog's own activation
    // still on its way, so ask until it holds.
    int polls = 0;
    const bool inFront = WaitUntil(
        [&] {
          if (::GetForegroundWindow() == m_hwnd) return true;
          if (polls++ % 10 == 0) ::SetForegroundWindow(m_hwnd);
          return false;
        },
        10000);
    ASSERT_TRUE(inFront) << "the dialog did not come to the front; in front: " << ForegroundClass();
  }

  // Every event carries the position: a cursor warp alone may still be on
  // its way when the buttons arrive.
  static INPUT PointerAt(POINT screen) {
    INPUT move = {};
    move.type = INPUT_MOUSE;
    move.mi.dx = ::MulDiv(screen.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    move.mi.dy = ::MulDiv(screen.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return move;
  }

  // The pointer first: on a desktop that has seen no input yet, buttons sent
  // with the move arrive before the X server has moved the pointer and go to
  // whatever was under it. Wait until the pointer is really there.
  void MovePointerTo(POINT screen) {
    INPUT move = PointerAt(screen);
    ::SendInput(1, &move, sizeof(INPUT));
    const bool there = WaitUntil(
        [&] {
          POINT at{};
          return ::GetCursorPos(&at) && std::abs(at.x - screen.x) <= 1 && std::abs(at.y - screen.y) <= 1 &&
                 ::WindowFromPoint(at) == m_list;
        },
        5000);
    ASSERT_TRUE(there) << "the pointer did not reach the list";
  }

  static bool RecorderRunning() {
    const HANDLE taken = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (taken == INVALID_HANDLE_VALUE) return false;
    win32::UniqueHandle snapshot(taken);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
      if (_wcsicmp(entry.szExeFile, L"browser_recorder.exe") == 0 || _wcsicmp(entry.szExeFile, L"conhost.exe") == 0)
        return true;
    }
    return false;
  }

  static std::string ForegroundClass() {
    char name[64] = "(none)";
    if (HWND front = ::GetForegroundWindow()) ::GetClassNameA(front, name, 64);
    return name;
  }

  std::string WaitForLaunch(DWORD timeoutMs = 20000) {
    std::string log;
    WaitUntil([&] { return !(log = ReadSharedFile(m_log)).empty() && log.back() == '\n'; }, timeoutMs);
    // A browser still ending (and the console Wine gave it) takes the front
    // from the next dialog midway through its input: wait until it is gone.
    WaitUntil([] { return !RecorderRunning(); }, 10000);
    return log;
  }

  testreg::ScopedKey m_chrome{HKEY_CURRENT_USER, kChromeKey};
  // Answers the dialog's warnings, which come from its own thread.
  testutil::MessageBoxCatcher m_boxes;
  std::optional<CDlgSummary> m_dialog;
  std::thread m_thread;
  INT_PTR m_result = 0;
  HWND m_hwnd = nullptr;
  HWND m_list = nullptr;
  std::wstring m_log;
  account_status::CStatusBoard m_board;
};

TEST_F(DlgSummaryTest, ListsTheAccountsInUseWithTheirCountsInTheSettingsOrder) {
  SetAccounts({Account(L"http://127.0.0.1:9", L"kim@corp.example", TRUE, 3, 0, 12, 1),
               Account(L"http://127.0.0.1:9", L"off@corp.example", FALSE, 5, 5, 5, 5),
               Account(L"http://127.0.0.1:9", L"lee@corp.example", TRUE, 0, 2, 0, 0)});
  Open();
  wchar_t caption[64] = {};
  ::GetWindowTextW(m_hwnd, caption, 64);
  EXPECT_STREQ(caption, L"New notification");

  // Every column the list has, as the list reports it.
  std::vector<int> formats;
  for (int i = 0;; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT;
    if (!::SendMessageW(m_list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column))) break;
    formats.push_back(column.fmt & LVCFMT_JUSTIFYMASK);
  }
  EXPECT_EQ(testutil::ListHeaders(m_list), (std::vector<std::wstring>{L"E-mail", L"New mail", L"New appointment",
                                                                      L"New article", L"New approval", L"Status"}));
  EXPECT_EQ(formats,
            (std::vector<int>{LVCFMT_LEFT, LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_LEFT}));
  testutil::ExpectColumnsFit(m_list);
  EXPECT_TRUE(::SendMessageW(m_list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);

  using Row = std::vector<std::wstring>;
  // Mail, appointment, article, approval; zeros shown as "0".
  EXPECT_EQ(Rows(), (std::vector<Row>{{L"kim@corp.example", L"3", L"0", L"12", L"1", L"Not checked yet"},
                                      {L"lee@corp.example", L"0", L"2", L"0", L"0", L"Not checked yet"}}));
  EXPECT_FALSE(GoToEnabled());

  // "Go to" follows the selection.
  Select(1, true);
  EXPECT_TRUE(GoToEnabled());
  Select(1, false);
  EXPECT_FALSE(GoToEnabled());
  EXPECT_EQ(Close(), IDCANCEL);
}

// The Status column: the time of the last good check, or since when and why
// checks fail; an account the board never saw has not been checked yet.
TEST_F(DlgSummaryTest, StatusColumnTellsTheLastCheckOrWhyItFails) {
  SetAccounts({Account(L"http://127.0.0.1:9", L"kim@corp.example", TRUE, 1, 0, 0, 0),
               Account(L"http://127.0.0.1:9", L"lee@corp.example", TRUE, 0, 0, 0, 0),
               Account(L"http://127.0.0.1:9", L"new@corp.example", TRUE, 0, 0, 0, 0)});
  account_status::TStamp today = LocalNow();
  today.m_nHour = 10;
  account_status::CStatusBoard board;
  today.m_nMinute = 41;
  board.Succeeded({L"kim@corp.example", L"http://127.0.0.1:9"}, today);
  today.m_nMinute = 20;
  board.Succeeded({L"lee@corp.example", L"http://127.0.0.1:9"}, today);
  today.m_nMinute = 32;
  board.Failed({L"lee@corp.example", L"http://127.0.0.1:9"}, account_status::Failure::kHttpStatus, today, 500);
  today.m_nMinute = 45;
  board.Failed({L"lee@corp.example", L"http://127.0.0.1:9"}, account_status::Failure::kTimedOut, today);
  board.Failed({L"gone@corp.example", L"http://127.0.0.1:9"}, account_status::Failure::kTimedOut, today);
  Open(board);
  std::vector<std::wstring> status;
  for (const auto& row : Rows()) status.push_back(row[5]);
  EXPECT_EQ(status,
            (std::vector<std::wstring>{L"Checked 10:41", L"Not connected since 10:32: the server did not answer.",
                                       L"Not checked yet"}));
  EXPECT_EQ(Close(), IDCANCEL);
}

// A long address and a failure's words: every column still shows its header
// and its texts whole, the Status column filling the rest (the window opens
// wider than its template for them, the screen has room); a header the user
// narrows shows its whole text as a tip. A larger window
// grows the list (the Status column with it) and is kept for the next time,
// in pixels at 96 DPI (the test runs at 96); a stored size below the
// template's gives the template's.
TEST_F(DlgSummaryTest, ColumnsFitTheirTextsAndTheWindowKeepsItsSize) {
  win32::SetRegistryKey(L"Zentro");
  win32::DeleteProfileSection(CDlgSummary::kSection);
  constexpr wchar_t kLong[] = L"first.second.third@planning.department.corp.example";
  SetAccounts({Account(L"http://127.0.0.1:9", kLong, TRUE, 1234, 0, 7, 56789),
               Account(L"http://127.0.0.1:9", L"lee@corp.example", TRUE, 0, 0, 0, 0)});
  account_status::CStatusBoard board = m_board;
  board.Failed({kLong, L"http://127.0.0.1:9"}, account_status::Failure::kTimedOut, LocalNow());
  Open(board);
  ASSERT_EQ(Rows().size(), 2u);
  testutil::ExpectColumnsFit(m_list);
  // No header needs a tip until the user narrows its column.
  EXPECT_EQ(testutil::HeaderTip(m_hwnd, m_list, 2), L"");
  // The width as a drag on the header's divider sets it.
  const auto dragTo = [&](int column, int width) {
    HDITEMW item{};
    item.mask = HDI_WIDTH;
    item.cxy = width;
    ::SendMessageW(reinterpret_cast<HWND>(::SendMessageW(m_list, LVM_GETHEADER, 0, 0)), HDM_SETITEMW, column,
                   reinterpret_cast<LPARAM>(&item));
  };
  const int appointment = testutil::ListColumnWidth(m_list, 2);
  dragTo(2, 30);
  EXPECT_EQ(testutil::ListColumnWidth(m_list, 2), 30);
  EXPECT_EQ(testutil::HeaderTip(m_hwnd, m_list, 2), L"New appointment");
  EXPECT_EQ(testutil::HeaderTip(m_hwnd, m_list, 4), L"");
  dragTo(2, appointment);
  EXPECT_EQ(testutil::HeaderTip(m_hwnd, m_list, 2), L"");

  // The Close button's distance from the client area's corner.
  const auto closeMargin = [&] {
    RECT client{}, close{};
    ::GetClientRect(m_hwnd, &client);
    ::GetWindowRect(::GetDlgItem(m_hwnd, IDCANCEL), &close);
    ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&close), 2);
    return std::make_pair(client.right - close.right, client.bottom - close.bottom);
  };
  RECT first{}, list{};
  ::GetWindowRect(m_hwnd, &first);
  ::GetWindowRect(m_list, &list);
  const auto margin = closeMargin();
  const int status = testutil::ListColumnWidth(m_list, 5);
  const int width = first.right - first.left + 150, height = first.bottom - first.top + 90;
  ::SetWindowPos(m_hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  RECT grown{};
  ::GetWindowRect(m_list, &grown);
  EXPECT_EQ(grown.right - grown.left, list.right - list.left + 150);
  EXPECT_EQ(grown.bottom - grown.top, list.bottom - list.top + 90);
  EXPECT_EQ(testutil::ListColumnWidth(m_list, 5), status + 150);
  EXPECT_EQ(closeMargin(), margin);
  Close();
  EXPECT_EQ(win32::GetProfileInt(CDlgSummary::kSection, L"Width", 0), static_cast<UINT>(width));
  EXPECT_EQ(win32::GetProfileInt(CDlgSummary::kSection, L"Height", 0), static_cast<UINT>(height));

  Open(board);
  RECT again{}, listAgain{};
  ::GetWindowRect(m_hwnd, &again);
  ::GetWindowRect(m_list, &listAgain);
  EXPECT_EQ(again.right - again.left, width);
  EXPECT_EQ(again.bottom - again.top, height);
  EXPECT_EQ(listAgain.right - listAgain.left, grown.right - grown.left);
  testutil::ExpectColumnsFit(m_list);
  Close();

  win32::WriteProfileInt(CDlgSummary::kSection, L"Width", 10);
  win32::WriteProfileInt(CDlgSummary::kSection, L"Height", 10);
  Open(board);
  MINMAXINFO limits{};
  ::SendMessageW(m_hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  ::GetWindowRect(m_hwnd, &again);
  EXPECT_EQ(again.right - again.left, limits.ptMinTrackSize.x);
  EXPECT_EQ(again.bottom - again.top, limits.ptMinTrackSize.y);
  EXPECT_EQ(first.bottom - first.top, limits.ptMinTrackSize.y);
  Close();
  win32::DeleteProfileSection(CDlgSummary::kSection);
}

TEST_F(DlgSummaryTest, GoToOpensTheStartPageOfTheSelectedAccount) {
  // Nothing listens on these ports: the address falls back to the logon page,
  // which still tells which account was opened.
  SetAccounts({Account(L"http://127.0.0.1:9", L"dup@corp.example", TRUE, 1, 0, 0, 0),
               Account(L"http://127.0.0.1:7", L"lee@corp.example", TRUE, 0, 0, 0, 0),
               Account(L"http://127.0.0.1:13", L"dup@corp.example", TRUE, 2, 0, 0, 0)});
  Open();
  ASSERT_EQ(Rows().size(), 3u);
  Select(2, true);  // the second account with that e-mail, at its own server
  PressGoTo();
  std::string log = WaitForLaunch();
  EXPECT_NE(log.find("http://127.0.0.1:13/Logon.aspx?user=dup@corp.example&ReturnUrl=~%2fDefault.aspx"),
            std::string::npos)
      << log;
  ::DeleteFileW(m_log.c_str());
  Select(2, false);
  Select(0, true);
  PressGoTo();
  log = WaitForLaunch();
  EXPECT_NE(log.find("http://127.0.0.1:9/Logon.aspx?user=dup@corp.example"), std::string::npos) << log;
  Select(0, false);
  Select(2, true);

  // Several selected: the lowest index.
  ::DeleteFileW(m_log.c_str());
  Select(1, true);
  PressGoTo();
  log = WaitForLaunch();
  EXPECT_NE(log.find("http://127.0.0.1:7/Logon.aspx?user=lee@corp.example"), std::string::npos) << log;
  EXPECT_TRUE(::IsWindowVisible(m_hwnd));  // the dialog stays open
  EXPECT_EQ(Close(), IDCANCEL);
}

TEST_F(DlgSummaryTest, DoubleClickOpensARowAndWarnsOnEmptySpace) {
  SetAccounts({Account(L"http://127.0.0.1:9", L"kim@corp.example", TRUE, 0, 0, 0, 0)});
  Open();
  RECT row{};
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(::SendMessageW(m_list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  const POINT onRow{row.left + 20, (row.top + row.bottom) / 2};
  DoubleClickAt(onRow);
  std::string log = WaitForLaunch();
  EXPECT_NE(log.find("http://127.0.0.1:9/Logon.aspx?user=kim@corp.example"), std::string::npos)
      << log << " selected " << ::SendMessageW(m_list, LVM_GETSELECTEDCOUNT, 0, 0) << " in front " << ForegroundClass()
      << " boxes " << m_boxes.Boxes().size();

  // Below the last row: the selection is cleared, "Go to" disabled, and the
  // double-click finds nothing to open.
  ::DeleteFileW(m_log.c_str());
  RECT client{};
  ::GetClientRect(m_list, &client);
  DoubleClickAt(POINT{client.right / 2, client.bottom - 10});
  ASSERT_TRUE(m_boxes.WaitFor(1, 5000));
  EXPECT_EQ(m_boxes.Boxes()[0].text, kSelectAccount);
  EXPECT_FALSE(GoToEnabled());
  EXPECT_EQ(ReadSharedFile(m_log), "");
  EXPECT_EQ(Close(), IDCANCEL);
}

TEST_F(DlgSummaryTest, WithoutAccountsInUseTheListIsEmptyAndGoToWarns) {
  SetAccounts({Account(L"http://127.0.0.1:9", L"off@corp.example", FALSE, 1, 1, 1, 1)});
  Open();
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(GoToEnabled());
  PressGoTo();  // as a keyboard user could, had the button been enabled
  ASSERT_TRUE(m_boxes.WaitFor(1, 5000));
  EXPECT_EQ(m_boxes.Boxes()[0].text, kSelectAccount);
  EXPECT_EQ(m_boxes.Boxes()[0].caption, L"Veltaro7 Notifier");
  // Enter ends the dialog like Close.
  ::PostMessageW(m_hwnd, WM_COMMAND, IDOK, 0);
  m_thread.join();
  EXPECT_EQ(m_result, IDOK);
}

}  // namespace
