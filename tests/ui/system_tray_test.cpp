// The tray icon against Wine's real notification area (the test prefix runs
// programs in the virtual desktop with a taskbar), its balloons included.
#include "ui/system_tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/balloon.h"
#include "common/wait.h"
#include "res/resource.h"
#include "win32/resources.h"

namespace {

using testutil::PumpUntil;

HWND TrayWindow() { return ::FindWindowW(L"Shell_TrayWnd", nullptr); }

// Whether the real shell holds an icon for that window and id.
bool ShellHasIcon(HWND hWnd) {
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = hWnd;
  nid.uID = CSystemTray::kIconId;
  return ::Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
}

class SystemTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PumpUntil([] { return TrayWindow() != nullptr; }, 30000)) << "no taskbar in this prefix";
    m_icon = ::LoadIconW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_TRUE(m_tray.AddTrayIcon(L"Veltaro7 Notifier", m_icon));
    ASSERT_TRUE(ShellHasIcon(m_tray.GetSafeHwnd())) << "the shell holds the icon";
  }
  HICON m_icon = nullptr;
  CSystemTray m_tray;
};

TEST_F(SystemTrayTest, TooltipIsCutTo127Characters) {
  struct Case {
    const char* what;
    std::wstring text;
    std::wstring shown;
  } cases[] = {
      {"short", L"[kim]\nNew mail: 3", L"[kim]\nNew mail: 3"},
      {"200 characters", std::wstring(200, L'x'), std::wstring(127, L'x')},
      {"a pair of surrogates is not split", std::wstring(126, L'x') + L"\xD83D\xDE00", std::wstring(126, L'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_tray.SetTrayTip(c.text);
    EXPECT_EQ(m_tray.GetTooltipText(), c.shown);
    EXPECT_FALSE(m_tray.IsHidden());
  }
}

TEST_F(SystemTrayTest, AnimationRunsTheFramesAndPutsTheIconBack) {
  ASSERT_TRUE(m_tray.LoadAnimationFrames(IDI_ANIM_1, IDI_ANIM_4, CSystemTray::ShellIconSize()));
  const auto& frames = m_tray.GetAnimationFrames();
  ASSERT_EQ(frames.size(), 4u);
  for (HICON frame : frames) EXPECT_NE(frame, nullptr);

  m_tray.StartIconAnimation(200, 60);
  EXPECT_TRUE(m_tray.IsAnimating());
  // The first tick shows the second frame (133), then 134, 135, 132.
  EXPECT_TRUE(PumpUntil([&] { return m_tray.GetCurrentIcon() == frames[1]; }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return m_tray.GetCurrentIcon() == frames[2]; }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return m_tray.GetCurrentIcon() == frames[3]; }, 5000));
  EXPECT_TRUE(PumpUntil([&] { return m_tray.GetCurrentIcon() == frames[0]; }, 5000));

  m_tray.StopIconAnimation();
  EXPECT_FALSE(m_tray.IsAnimating());
  EXPECT_EQ(m_tray.GetCurrentIcon(), m_icon);

  // A second start while running keeps the normal icon as the one to restore.
  m_tray.StartIconAnimation(200, 60);
  EXPECT_TRUE(PumpUntil([&] { return m_tray.GetCurrentIcon() == frames[1]; }, 5000));
  m_tray.StartIconAnimation(200, 60);
  m_tray.StopIconAnimation();
  EXPECT_EQ(m_tray.GetCurrentIcon(), m_icon);
}

// Wine's notification area draws a balloon 2 s after it is asked for; the next
// one asked replaces it.
TEST_F(SystemTrayTest, ABalloonShowsTheTitleAndTextCutToTheShellsFields) {
  const std::wstring smile = L"\xD83D\xDE00";
  struct Case {
    const char* what;
    std::wstring title, text;
    std::wstring shownTitle, shownText;
  } cases[] = {
      {"as given", L"kim@corp.example", L"[kim@corp.example]\nA new mail has arrived from Lee.", L"kim@corp.example",
       L"[kim@corp.example]\nA new mail has arrived from Lee."},
      {"too long", std::wstring(70, L't'), std::wstring(300, L'x'), std::wstring(63, L't'), std::wstring(255, L'x')},
      {"a pair of surrogates is not split", std::wstring(62, L't') + smile, std::wstring(254, L'x') + smile,
       std::wstring(62, L't'), std::wstring(254, L'x')},
  };
  HICON large = ::LoadIconW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_tray.ShowBalloon(c.title, c.text, large));
    EXPECT_EQ(m_tray.GetBalloonTitle(), c.shownTitle);
    EXPECT_EQ(m_tray.GetBalloonText(), c.shownText);
    std::vector<balloon::TShown> shown;
    EXPECT_TRUE(PumpUntil(
        [&] {
          shown = balloon::Shown();
          return shown.size() == 1 && shown[0].m_strText == c.shownText;
        },
        10000));
    ASSERT_EQ(shown.size(), 1u);
  }
  // The balloon stands on the notification area's end of the taskbar.
  RECT taskbar = {};
  ::GetWindowRect(TrayWindow(), &taskbar);
  const RECT rc = balloon::Shown().at(0).m_rc;
  EXPECT_LE(rc.bottom, taskbar.top + 1);
  EXPECT_GT(rc.right, (taskbar.left + taskbar.right) / 2);

  // The title is drawn above the text: a long one widens the balloon.
  auto shownWidth = [&](const std::wstring& title, const std::wstring& text) {
    LONG width = 0;
    EXPECT_TRUE(m_tray.ShowBalloon(title, text, large));
    EXPECT_TRUE(PumpUntil(
        [&] {
          const auto shown = balloon::Shown();
          if (shown.size() != 1 || shown[0].m_strText != text) return false;
          width = shown[0].m_rc.right - shown[0].m_rc.left;
          return true;
        },
        10000));
    return width;
  };
  const LONG untitled = shownWidth(L"", L"short");
  EXPECT_GT(shownWidth(std::wstring(40, L'W'), L"short!"), untitled + 100);

  // The large icon beside it, or the shell's information sign; never the shell's sound.
  EXPECT_EQ(m_tray.GetBalloonFlags(), static_cast<DWORD>(NIIF_USER | NIIF_LARGE_ICON | NIIF_NOSOUND));
  EXPECT_EQ(m_tray.GetBalloonIcon(), large);
  ASSERT_TRUE(m_tray.ShowBalloon(L"kim", L"no icon", nullptr));
  EXPECT_EQ(m_tray.GetBalloonFlags(), static_cast<DWORD>(NIIF_INFO | NIIF_NOSOUND));
  EXPECT_EQ(m_tray.GetBalloonIcon(), nullptr);
  // A balloon changes neither the tooltip nor the icon.
  EXPECT_EQ(m_tray.GetTooltipText(), L"Veltaro7 Notifier");
  EXPECT_EQ(m_tray.GetCurrentIcon(), m_icon);
}

// The icon is added without NIM_SETVERSION, so the shell's balloon events come
// as the low word of lParam. Wine's notification area sends none of them (a
// click on its balloon reaches nobody): the shell's message is posted here.
TEST_F(SystemTrayTest, OnlyAClickOnTheBalloonCallsTheHandler) {
  int clicks = 0;
  m_tray.SetBalloonClickHandler([&] { ++clicks; });
  struct Case {
    WPARAM id;
    LPARAM event;
    int clicks;
  } cases[] = {{CSystemTray::kIconId, NIN_BALLOONUSERCLICK, 1}, {CSystemTray::kIconId, NIN_BALLOONSHOW, 0},
               {CSystemTray::kIconId, NIN_BALLOONTIMEOUT, 0},   {CSystemTray::kIconId, NIN_BALLOONHIDE, 0},
               {CSystemTray::kIconId, WM_MOUSEMOVE, 0},         {CSystemTray::kIconId + 1, NIN_BALLOONUSERCLICK, 0}};
  for (const Case& c : cases) {
    clicks = 0;
    ::SendMessageW(m_tray.GetSafeHwnd(), CSystemTray::kCallbackMessage, c.id, c.event);
    EXPECT_EQ(clicks, c.clicks) << c.id << " " << c.event;
  }
}

TEST_F(SystemTrayTest, WorkAreaChangeKeepsTheIconThatIsStillThere) {
  ::SendMessageW(m_tray.GetSafeHwnd(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  EXPECT_FALSE(m_tray.IsHidden());
  EXPECT_TRUE(ShellHasIcon(m_tray.GetSafeHwnd()));
  m_tray.SetTrayTip(L"still sent");
  EXPECT_EQ(m_tray.GetTooltipText(), L"still sent");
}

// The display, its DPI or a setting changes while the program runs: the
// icon size is asked again at each of the system's messages, and the owner is
// told only when it changed. (A running Wine desktop keeps its DPI, so the
// answer here is the test's.)
TEST_F(SystemTrayTest, TheIconSizeIsAskedAgainWhenTheDisplayOrItsDpiOrASettingChanges) {
  const int first = m_tray.IconSize();
  int size = first;
  int told = 0;
  m_tray.SetIconSizeSource([&] { return size; });
  m_tray.SetIconSizeChangedHandler([&] { ++told; });
  RECT suggested = {100, 100, 400, 300};
  const LPARAM rect = reinterpret_cast<LPARAM>(&suggested);
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    int size;  // the shell's size then
    int told;  // the owner told so far
  } cases[] = {
      {"a setting, the same size", WM_SETTINGCHANGE, 0, 0, first, 0},
      {"the DPI to 150 %", WM_DPICHANGED, MAKEWPARAM(144, 144), rect, first * 3 / 2, 1},
      {"the display, the same size", WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 800), first * 3 / 2, 1},
      {"the work area, back to 100 %", WM_SETTINGCHANGE, SPI_SETWORKAREA, 0, first, 2},
      {"the display at 200 %", WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 800), first * 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size = c.size;
    ::SendMessageW(m_tray.GetSafeHwnd(), c.msg, c.wParam, c.lParam);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(m_tray.IconSize(), c.size);
    EXPECT_TRUE(ShellHasIcon(m_tray.GetSafeHwnd()));
  }
}

TEST_F(SystemTrayTest, DeleteRemovesTheIcon) {
  m_tray.DeleteTrayIcon();
  EXPECT_TRUE(m_tray.IsRemoved());
  EXPECT_TRUE(m_tray.IsHidden());
  EXPECT_FALSE(ShellHasIcon(m_tray.GetSafeHwnd())) << "the shell no longer holds it";
  EXPECT_FALSE(m_tray.ShowBalloon(L"kim", L"no icon, no balloon", nullptr));
}

TEST_F(SystemTrayTest, AnIconTheShellLostComesBackWithTaskbarCreated) {
  // A restarting shell forgets every icon, then announces itself.
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof(nid);
  nid.hWnd = m_tray.GetSafeHwnd();
  nid.uID = CSystemTray::kIconId;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &nid));
  ASSERT_FALSE(ShellHasIcon(m_tray.GetSafeHwnd()));
  ::SendMessageW(m_tray.GetSafeHwnd(), TaskbarCreatedMessage(), 0, 0);
  EXPECT_TRUE(ShellHasIcon(m_tray.GetSafeHwnd()));
  EXPECT_FALSE(m_tray.IsHidden());
  // A work-area change with the icon gone adds it again too.
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &nid));
  ::SendMessageW(m_tray.GetSafeHwnd(), WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  EXPECT_TRUE(ShellHasIcon(m_tray.GetSafeHwnd()));
}

// A notification area that refuses every icon, in front of the real one, as
// while the shell is not ready: Shell_NotifyIconW asks the first window of
// the class "Shell_TrayWnd" it finds.
class RefusingShell {
 public:
  RefusingShell() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Shell_TrayWnd";
    ::RegisterClassW(&wc);
    m_hWnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                               nullptr, wc.hInstance, nullptr);
  }
  ~RefusingShell() { ::DestroyWindow(m_hWnd); }
  RefusingShell(const RefusingShell&) = delete;
  RefusingShell& operator=(const RefusingShell&) = delete;
  HWND Window() const { return m_hWnd; }

 private:
  static LRESULT CALLBACK Proc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) return FALSE;
    return ::DefWindowProcW(hWnd, msg, wParam, lParam);
  }
  HWND m_hWnd = nullptr;
};

TEST(SystemTrayShell, AnIconTheShellRefusedIsAddedWhenTheShellAnnouncesItself) {
  ASSERT_TRUE(PumpUntil([] { return TrayWindow() != nullptr; }, 30000)) << "no taskbar in this prefix";
  HICON icon = ::LoadIconW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
  CSystemTray tray;
  std::vector<bool> told;
  tray.SetIconShownHandler([&](bool shown) { told.push_back(shown); });
  {
    RefusingShell refusing;
    ASSERT_EQ(TrayWindow(), refusing.Window());
    EXPECT_FALSE(tray.AddTrayIcon(L"Veltaro7 Notifier", icon));
    EXPECT_TRUE(tray.IsHidden());
    EXPECT_FALSE(tray.IsRemoved()) << "still wanted";
    ::SendMessageW(tray.GetSafeHwnd(), TaskbarCreatedMessage(), 0, 0);
    EXPECT_TRUE(tray.IsHidden()) << "refused again";
    EXPECT_TRUE(told.empty());
  }
  // The real shell is back and says so.
  ::SendMessageW(tray.GetSafeHwnd(), TaskbarCreatedMessage(), 0, 0);
  EXPECT_FALSE(tray.IsHidden());
  EXPECT_TRUE(ShellHasIcon(tray.GetSafeHwnd()));
  EXPECT_EQ(told, std::vector<bool>{true});
  tray.SetTrayTip(L"after the shell came back");
  EXPECT_EQ(tray.GetTooltipText(), L"after the shell came back");

  // A deleted icon is not brought back.
  tray.DeleteTrayIcon();
  EXPECT_FALSE(ShellHasIcon(tray.GetSafeHwnd()));
  ::SendMessageW(tray.GetSafeHwnd(), TaskbarCreatedMessage(), 0, 0);
  EXPECT_TRUE(tray.IsHidden());
  EXPECT_FALSE(ShellHasIcon(tray.GetSafeHwnd()));
  EXPECT_EQ(told.size(), 1u);
}

TEST(SystemTrayParking, HiddenSheetIsOffScreenAndComesBack) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"sheet", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  CSystemTray::HideSheetToTray(window);
  EXPECT_FALSE(::IsWindowVisible(window));
  EXPECT_NE(::GetAncestor(window, GA_PARENT), ::GetDesktopWindow()) << "parked: no taskbar button";
  CSystemTray::ShowSheetFromTray(window);
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_EQ(::GetAncestor(window, GA_PARENT), ::GetDesktopWindow());
  ::DestroyWindow(window);
}

HWND CaretWindow() {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  return ::GetGUIThreadInfo(::GetCurrentThreadId(), &info) ? info.hwndCaret : nullptr;
}

// A parked sheet whose edit box kept the focus would blink an unseen caret,
// waking the program twice a second; the user finds the focus where it was.
TEST(SystemTrayParking, ParkedSheetHoldsNoFocusAndGetsItBack) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"sheet", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HWND edit = ::CreateWindowExW(0, L"EDIT", L"user@example.com", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 24,
                                window, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  // Other tests' windows come and go on this desktop: the focus asked for is
  // had once this window is in front.
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (::GetForegroundWindow() != window) ::SetForegroundWindow(window);
        if (::GetFocus() != edit) ::SetFocus(edit);
        return ::GetForegroundWindow() == window && ::GetFocus() == edit;
      },
      10000));
  ASSERT_EQ(CaretWindow(), edit);

  CSystemTray::HideSheetToTray(window);
  EXPECT_EQ(::GetFocus(), nullptr);
  EXPECT_EQ(CaretWindow(), nullptr);
  // Focus given to the parked sheet later (as a property sheet does for its
  // first page) is taken again.
  ::SetFocus(edit);
  CSystemTray::ParkFocus(window);
  EXPECT_EQ(CaretWindow(), nullptr);

  CSystemTray::ShowSheetFromTray(window);
  EXPECT_TRUE(PumpUntil([&] { return ::GetFocus() == edit; }, 5000)) << "focus " << ::GetFocus();
  EXPECT_EQ(CaretWindow(), edit);
  ::DestroyWindow(window);
}

TEST(SystemTrayArea, RectangleLiesOnTheTaskbar) {
  ASSERT_TRUE(PumpUntil([] { return TrayWindow() != nullptr; }, 30000));
  RECT taskbar = {}, area = {};
  ::GetWindowRect(TrayWindow(), &taskbar);
  CSystemTray::GetTrayAreaRect(&area);
  EXPECT_GE(area.left, taskbar.left);
  EXPECT_LE(area.right, taskbar.right);
  EXPECT_GE(area.top, taskbar.top);
  EXPECT_LE(area.bottom, taskbar.bottom);
  EXPECT_LT(area.left, area.right);
}

}  // namespace
