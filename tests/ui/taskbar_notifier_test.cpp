// The real popup window under Wine's virtual desktop (taskbar at the bottom of
// a 1280x800 screen): the slide, the clicks, the hand-back of items, the
// redraw on hover, that it never takes the focus, and what a screen reader
// hears of it.
#include "ui/taskbar_notifier.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/gdi_objects.h"
#include "common/wait.h"
#include "res/resource.h"
#include "win32/window.h"

namespace {

// One notifier message as a test window received it. With WM_NOTIFIER_CLOSED the record owns the
// item, because OwnerProc has released it from the table; with WM_NOTIFIER_CLICKED the pointer is
// only borrowed and the popup still holds the item.
struct Posted {
  UINT msg;
  WPARAM wParam;
  NotifyItem* item;
};
// Global because a window procedure gets no test object. It fills only while messages are
// dispatched, so a test has to pump before it looks here. Clearing it frees nothing: a closed item
// has to be deleted first.
std::vector<Posted> g_posted;

// Serves both windows of the fixture, since they share one class. The two messages are recorded in
// order of arrival, and everything else gets the default handling.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFIER_CLICKED || msg == WM_NOTIFIER_CLOSED) {
    // A handed-back item is taken from the popup's table, as the sheet does.
    NotifyItem* item =
        msg == WM_NOTIFIER_CLOSED ? HandedBackItems().Take(lParam).release() : reinterpret_cast<NotifyItem*>(lParam);
    g_posted.push_back({msg, wParam, item});
    return 0;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

using testutil::PumpMessages;
using testutil::PumpUntil;

RECT WindowRect(HWND hwnd) {
  RECT rc{};
  ::GetWindowRect(hwnd, &rc);
  return rc;
}

using win32::WindowText;

// Counts pixels of one colour inside a client rectangle of a visible window.
int CountPixels(HWND hwnd, const RECT& area, COLORREF colour) {
  // GetPixel reads what is on the window's surface now, so pending paints must have been pumped
  // first. A clipped pixel yields CLR_INVALID, which equals no RGB colour and is not counted.
  HDC dc = ::GetDC(hwnd);
  int count = 0;
  // The right and bottom edges are exclusive, as usual for a RECT.
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      if (::GetPixel(dc, x, y) == colour) ++count;
  ::ReleaseDC(hwnd, dc);
  return count;
}

// Called by the fixture's suite and again by the test without a fixture. A second registration in
// the same process fails, which is harmless: the result is ignored and the class from the first
// call stays in use.
void RegisterOwnerClass() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"NotifierTestOwner";
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  ::RegisterClassW(&wc);
}

class TaskbarNotifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterOwnerClass(); }

  void SetUp() override {
    g_posted.clear();
    // Away from where the popup appears, so it starts without hover.
    ::SetCursorPos(300, 300);
    // The window the user works in: it must keep the focus throughout.
    m_work = ::CreateWindowExW(0, L"NotifierTestOwner", L"work", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                               nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetForegroundWindow(m_work);
    // The change of foreground window may need messages to be handled, and the focus checks all
    // compare with m_work, so no test body may start before it is in front.
    ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == m_work; }, 5000));
    // Never shown; it only receives the popup's messages. Keeping it apart from m_work lets the
    // tests see that the user's window, not the owner, stays in front.
    m_owner = ::CreateWindowExW(0, L"NotifierTestOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(m_popup.Create(m_owner));
    ASSERT_TRUE(m_popup.LoadSkinBitmap(IDB_SKIN));
    ASSERT_TRUE(m_popup.SetTextFont(L"Arial", 110));
    m_popup.SetTextColors(RGB(0, 0, 0), RGB(0, 0, 200));
    // Needs the skin loaded, as the size comes from it. With the 200 x 141 skin this gives {10,
    // 30, 190, 131}, the area in which the hover test counts pixels.
    m_popup.SetTextRect(RECT{10, 30, m_popup.SkinWidth() - 10, m_popup.SkinHeight() - 10});
    m_hwnd = m_popup.GetSafeHwnd();
  }

  // Deletes only items that were handed back. A clicked record may name the same item as a closed
  // one, so deleting both would free it twice; a null item from an empty close is harmless to
  // delete. The popup is a member and is destroyed after this, when both windows are already gone.
  void TearDown() override {
    for (const Posted& p : g_posted)
      if (p.msg == WM_NOTIFIER_CLOSED) delete p.item;
    ::DestroyWindow(m_owner);
    ::DestroyWindow(m_work);
  }

  // The caller owns the result until it goes to ShowNotification; from then on it comes back
  // through WM_NOTIFIER_CLOSED or is deleted with the popup.
  NotifyItem* NewItem(const wchar_t* text) { return new NotifyItem{text, L"kim@corp.example", NOTIFY_MAIL}; }

  // Returns false if the slide has not finished within the timeout. If the popup is already
  // staying, the condition holds without any slide.
  bool ShowFully(const wchar_t* text, NotifyItem* item, int timeoutMs = 5000) {
    m_popup.ShowNotification(text, item);
    return PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kStaying; }, timeoutMs);
  }

  // Copies the hand-backs in order of arrival, so index 0 is the first item given back. The copies
  // share their pointers with g_posted, which remains responsible for them.
  std::vector<Posted> Closed() const {
    std::vector<Posted> out;
    for (const Posted& p : g_posted)
      if (p.msg == WM_NOTIFIER_CLOSED) out.push_back(p);
    return out;
  }

  // Lets the stay end at once (as its timer would after 30 minutes).
  void EndStay() { ::PostMessageW(m_hwnd, WM_TIMER, CTaskbarNotifier::kTimerStay, 0); }

  HWND m_work = nullptr;
  HWND m_owner = nullptr;
  HWND m_hwnd = nullptr;
  CTaskbarNotifier m_popup;
};

TEST_F(TaskbarNotifierTest, SlidesOutAboveTheRightEndOfTheTaskbarWithoutTakingTheFocus) {
  HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
  ASSERT_NE(taskbar, nullptr) << "no virtual desktop with a taskbar";
  const RECT tb = WindowRect(taskbar);
  EXPECT_EQ(m_popup.SkinWidth(), 200);
  EXPECT_EQ(m_popup.SkinHeight(), 141);
  EXPECT_FALSE(::IsWindowVisible(m_hwnd));

  const auto start = std::chrono::steady_clock::now();
  NotifyItem* item = NewItem(L"[kim@corp.example]\n3 mails have arrived.");
  m_popup.ShowNotification(item->m_strText, item);
  EXPECT_TRUE(::IsWindowVisible(m_hwnd));
  // Part way out: the bottom already sits on the taskbar's top edge.
  ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kAppearing; }, 5000));
  // The window grows upwards during the slide: its bottom edge is fixed and only the top moves.
  EXPECT_EQ(WindowRect(m_hwnd).bottom, tb.top);
  ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kStaying; }, 5000));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  RecordProperty("slide_out_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  // Nominally 0.71 s of 10 ms steps; allow for a loaded machine.
  EXPECT_LT(elapsed, std::chrono::milliseconds(3000));

  const RECT rc = WindowRect(m_hwnd);
  // With the taskbar ending at x = 1280, the popup spans 1080 to 1280.
  EXPECT_EQ(rc.left, tb.right - 200);
  EXPECT_EQ(rc.right, tb.right);
  EXPECT_EQ(rc.bottom, tb.top);
  EXPECT_EQ(rc.top, tb.top - 141);
  EXPECT_EQ(WindowText(m_hwnd), L"[kim@corp.example]\n3 mails have arrived.");
  EXPECT_TRUE(::GetWindowLongW(m_hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The foreground window is system-wide while the active window belongs to this thread, so both
  // are checked.
  EXPECT_EQ(::GetForegroundWindow(), m_work);
  EXPECT_EQ(::GetActiveWindow(), m_work);
  // Nothing was shown before, so there is no earlier item to hand back.
  EXPECT_TRUE(g_posted.empty());
}

// -- assistive technology ------------------------------------------------------

struct Alert {
  // These three values together identify an accessible object; AccessibleObjectFromEvent takes
  // them as they came with the event.
  HWND hwnd;
  LONG object;
  LONG child;
};
std::vector<Alert> g_alerts;

// The hook is installed out of context, so this runs on the test's own thread while it pumps
// messages, and g_alerts needs no lock.
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD) {
  if (event == EVENT_SYSTEM_ALERT) g_alerts.push_back({hwnd, object, child});
}

// What a screen reader learns of an accessible object: its name and role.
struct Heard {
  std::wstring name;
  // Stays -1 when the role can't be read or is not a number, so it can't pass for a real role.
  LONG role = -1;
};

// Asks for the name and role of one child, by default the object itself. A failed call leaves the
// name empty rather than stopping the test, so the caller's comparison reports it.
Heard Hear(IAccessible* acc, LONG child = CHILDID_SELF) {
  Heard heard;
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = child;
  BSTR name = nullptr;
  // A BSTR carries its own length, which is used here instead of searching for a terminator. The
  // string belongs to the caller and is freed below; freeing null is allowed.
  if (SUCCEEDED(acc->get_accName(self, &name)) && name) heard.name.assign(name, ::SysStringLen(name));
  ::SysFreeString(name);
  VARIANT role;
  ::VariantInit(&role);
  if (SUCCEEDED(acc->get_accRole(self, &role)) && role.vt == VT_I4) heard.role = role.lVal;
  ::VariantClear(&role);
  return heard;
}

// Balances CoInitializeEx on every way out of a test, including a failed ASSERT. S_FALSE, for a
// thread already initialised, counts as success and needs its CoUninitialize too; a real failure
// must not be balanced.
class ComApartment {
 public:
  ComApartment() : m_hr(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(m_hr)) ::CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for one initialisation.
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT m_hr;
};

// As a screen reader does it: the alert event names the window and object,
// and the object from that event tells the text; the focus stays put.
TEST_F(TaskbarNotifierTest, EachTextIsAnnouncedAsAnAlertNamedByTheText) {
  // Declared first so that it is destroyed last, after the accessible objects have been released.
  ComApartment com;
  g_alerts.clear();
  // Limited to the alert event and to this process, so that alerts from other programs don't
  // disturb the count. Thread 0 means all threads of the process.
  HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &OnWinEvent,
                                         ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  const std::wstring texts[] = {L"[kim@corp.example]\n3 mails have arrived.",
                                L"[kim@corp.example]\nNew appointment - 'Budget review'"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The first while the popup is hidden, the second while it stays.
    if (i == 0) {
      m_popup.ShowNotification(texts[i], NewItem(texts[i].c_str()));
    } else {
      ASSERT_TRUE(ShowFully(texts[i].c_str(), NewItem(texts[i].c_str())));
    }
    // The count must reach 1 for the first text and 2 for the second, so each round sees its own
    // alert at index i.
    ASSERT_TRUE(PumpUntil([&] { return g_alerts.size() == i + 1; }, 3000));
    const Alert alert = g_alerts[i];
    EXPECT_EQ(alert.hwnd, m_hwnd);
    EXPECT_EQ(alert.object, OBJID_CLIENT);
    EXPECT_EQ(alert.child, CHILDID_SELF);

    IAccessible* acc = nullptr;
    VARIANT child;
    ::VariantInit(&child);
    ASSERT_EQ(::AccessibleObjectFromEvent(alert.hwnd, alert.object, alert.child, &acc, &child), S_OK);
    ASSERT_NE(acc, nullptr);
    ASSERT_EQ(child.vt, VT_I4);
    const Heard heard = Hear(acc, child.lVal);
    EXPECT_EQ(heard.name, texts[i]);
    EXPECT_EQ(heard.role, ROLE_SYSTEM_ALERT);
    acc->Release();
    EXPECT_EQ(::GetForegroundWindow(), m_work);
    EXPECT_EQ(::GetActiveWindow(), m_work);
  }
  ::UnhookWinEvent(hook);
  PumpMessages(50);
  EXPECT_EQ(g_alerts.size(), 2u) << "one alert per text";
}

TEST_F(TaskbarNotifierTest, TheClientObjectIsTheAlertAndTheRestIsTheSystems) {
  ComApartment com;
  const std::wstring text = L"[kim@corp.example]\nA new mail has arrived from Lee Minho.";
  ASSERT_TRUE(ShowFully(text.c_str(), NewItem(text.c_str())));

  IAccessible* acc = nullptr;
  // Reaches the object through the window instead of through an event; the caller gets a reference
  // and must release it.
  ASSERT_EQ(::AccessibleObjectFromWindow(m_hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&acc)),
            S_OK);
  ASSERT_NE(acc, nullptr);
  const Heard heard = Hear(acc);
  EXPECT_EQ(heard.name, text);
  EXPECT_EQ(heard.role, ROLE_SYSTEM_ALERT);
  // Where it is on the screen comes from the window.
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  LONG x = 0, y = 0, width = 0, height = 0;
  ASSERT_EQ(acc->accLocation(&x, &y, &width, &height, self), S_OK);
  const RECT rc = WindowRect(m_hwnd);
  EXPECT_EQ(x, rc.left);
  EXPECT_EQ(y, rc.top);
  EXPECT_EQ(width, rc.right - rc.left);
  EXPECT_EQ(height, rc.bottom - rc.top);
  HWND window = nullptr;
  // The object must also lead back to its window, as a client may hold nothing but the object.
  EXPECT_EQ(::WindowFromAccessibleObject(acc, &window), S_OK);
  EXPECT_EQ(window, m_hwnd);
  acc->Release();

  // Every other object of the window is left to the system.
  for (LONG object : {LONG{OBJID_WINDOW}, LONG{OBJID_TITLEBAR}, LONG{OBJID_VSCROLL}, LONG{1}}) {
    // Zero means the popup supplies no object of its own. The cast avoids sign extension: in a
    // 64-bit build OBJID_TITLEBAR arrives as 0xFFFFFFFE and not as a negative LPARAM.
    EXPECT_EQ(::SendMessageW(m_hwnd, WM_GETOBJECT, 0, static_cast<DWORD>(object)), 0) << object;
  }
  EXPECT_EQ(::GetForegroundWindow(), m_work);
  m_popup.ClosePopup();
}

TEST_F(TaskbarNotifierTest, ClicksReportTheCloseBoxAndTheItemAndNeverActivate) {
  NotifyItem* item = NewItem(L"one");
  ASSERT_TRUE(ShowFully(L"one", item));
  const RECT rc = WindowRect(m_hwnd);
  // Points are relative to the popup's top left corner. The close box is the 21 x 21 square at the
  // top right, x 179 to 199 and y 0 to 20: the first two cases hit its corners, the next two miss
  // by one pixel to the left and below, and the last is in the middle of the text.
  struct Case {
    int x, y;
    WPARAM closeBox;
  } cases[] = {{200 - 21, 0, 1}, {199, 20, 1}, {200 - 22, 0, 0}, {199, 21, 0}, {100, 80, 0}};
  for (const auto& c : cases) {
    g_posted.clear();
    // A real click through the input queue, at the point on the screen.
    // Every event carries the position, so no button can arrive before the move.
    const LONG x = ::MulDiv(rc.left + c.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    // Absolute mouse positions run from 0 to 65535 across the primary screen. Dividing by the size
    // minus one maps the last pixel to the end of the range: on an 800 pixel high screen, 799
    // becomes 65535.
    const LONG y = ::MulDiv(rc.top + c.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    INPUT input[3] = {};
    // The first event only moves the pointer; the other two press and release at the same point.
    const DWORD buttons[3] = {0, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
    for (int i = 0; i < 3; ++i) {
      input[i].type = INPUT_MOUSE;
      input[i].mi.dx = x;
      input[i].mi.dy = y;
      input[i].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons[i];
    }
    ASSERT_EQ(::SendInput(3, input, sizeof(INPUT)), 3u);
    ASSERT_TRUE(PumpUntil([] { return !g_posted.empty(); }, 3000)) << c.x << "," << c.y;
    EXPECT_EQ(g_posted[0].msg, WM_NOTIFIER_CLICKED);
    EXPECT_EQ(g_posted[0].wParam, c.closeBox) << c.x << "," << c.y;
    // The same item is reported for every case, so a click doesn't take it away from the popup.
    EXPECT_EQ(g_posted[0].item, item);
    EXPECT_EQ(::GetForegroundWindow(), m_work);
  }
  // The popup does not close by itself on a click; the owner closes it.
  EXPECT_TRUE(::IsWindowVisible(m_hwnd));
  g_posted.clear();
  m_popup.ClosePopup();
  // Hiding and the change of state happen inside ClosePopup, before any message is pumped; the
  // hand-back reaches the owner only with the pumping below.
  EXPECT_FALSE(::IsWindowVisible(m_hwnd));
  EXPECT_EQ(m_popup.GetState(), CTaskbarNotifier::kHidden);
  ASSERT_TRUE(PumpUntil([&] { return !Closed().empty(); }, 5000));
  EXPECT_EQ(Closed()[0].item, item);
  // A second close hands back nothing.
  m_popup.ClosePopup();
  // The owner is still told of the second close, but with a null item, since the first one has
  // already been given away.
  ASSERT_TRUE(PumpUntil([&] { return Closed().size() == 2; }, 5000));
  EXPECT_EQ(Closed()[1].item, nullptr);
}

TEST_F(TaskbarNotifierTest, ANewTextReplacesTheShownOneAndHandsTheOldItemBack) {
  NotifyItem* first = NewItem(L"first");
  ASSERT_TRUE(ShowFully(L"first", first));
  const RECT before = WindowRect(m_hwnd);
  NotifyItem* second = NewItem(L"second");
  m_popup.ShowNotification(L"second", second);
  // Checked without pumping: the replacement happens within the call, with no new slide.
  EXPECT_EQ(m_popup.GetState(), CTaskbarNotifier::kStaying);
  EXPECT_EQ(WindowText(m_hwnd), L"second");
  ASSERT_TRUE(PumpUntil([&] { return !Closed().empty(); }, 5000));
  EXPECT_EQ(Closed()[0].item, first);
  const RECT after = WindowRect(m_hwnd);
  EXPECT_TRUE(::EqualRect(&before, &after));

  // The same item again is not handed back.
  m_popup.ShowNotification(L"second again", second);
  PumpMessages(50);
  // Still only the first item. Handing back the item that is being shown again would leave the
  // popup with one it no longer owns.
  EXPECT_EQ(Closed().size(), 1u);

  // While disappearing: at once full size again, staying, with the new text.
  EndStay();
  ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kDisappearing; }, 5000));
  NotifyItem* third = NewItem(L"third");
  m_popup.ShowNotification(L"third", third);
  // Nothing is pumped between the call and these checks, so the jump back to full size can't be
  // the work of a later timer step.
  EXPECT_EQ(m_popup.GetState(), CTaskbarNotifier::kStaying);
  const RECT full = WindowRect(m_hwnd);
  EXPECT_TRUE(::EqualRect(&full, &before));
  EXPECT_EQ(WindowText(m_hwnd), L"third");
  ASSERT_TRUE(PumpUntil([&] { return Closed().size() == 2; }, 5000));
  // The second item was shown with two texts but comes back once, when the third replaces it.
  EXPECT_EQ(Closed()[1].item, second);
}

TEST_F(TaskbarNotifierTest, ANewTextJustAfterTheStayGetsAStayOfItsOwn) {
  ASSERT_TRUE(ShowFully(L"first", NewItem(L"first")));
  const RECT full = WindowRect(m_hwnd);
  // The stay has ended; the first step back is due a few milliseconds later.
  ::SendMessageW(m_hwnd, WM_TIMER, CTaskbarNotifier::kTimerStay, 0);
  // SendMessage has already run the timer's handler when it returns, whereas EndStay only posts.
  // The new text therefore falls exactly between the end of the stay and the first step back.
  m_popup.ShowNotification(L"second", NewItem(L"second"));
  // Longer than the whole slide back would take.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // A timer left over from the ended stay would show up here as a change of state or a shrinking
  // window, so both are checked in every round and not just at the end.
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages(10);
    ASSERT_EQ(m_popup.GetState(), CTaskbarNotifier::kStaying);
    const RECT now = WindowRect(m_hwnd);
    ASSERT_TRUE(::EqualRect(&now, &full));
  }
  EXPECT_TRUE(::IsWindowVisible(m_hwnd));
  EXPECT_EQ(WindowText(m_hwnd), L"second");
  m_popup.ClosePopup();
}

TEST_F(TaskbarNotifierTest, ANewTextWhileAppearingLetsTheSlideGoOn) {
  m_popup.ShowNotification(L"first", NewItem(L"first"));
  ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kAppearing; }, 5000));
  m_popup.ShowNotification(L"second", NewItem(L"second"));
  EXPECT_EQ(WindowText(m_hwnd), L"second");
  ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kStaying; }, 5000));
  // The replacement must not cut the slide short: the window still reaches the full height of the
  // skin.
  EXPECT_EQ(WindowRect(m_hwnd).bottom - WindowRect(m_hwnd).top, 141);
  m_popup.ClosePopup();
}

TEST_F(TaskbarNotifierTest, AfterTheStayItSlidesBackAndHandsTheItemBack) {
  NotifyItem* item = NewItem(L"bye");
  ASSERT_TRUE(ShowFully(L"bye", item));
  const int bottom = WindowRect(m_hwnd).bottom;
  EndStay();
  ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kDisappearing; }, 5000));
  EXPECT_EQ(WindowRect(m_hwnd).bottom, bottom);  // shrinks into the taskbar
  // The hand-back comes at the end of the slide, so the window must already be hidden when the
  // message is seen.
  ASSERT_TRUE(PumpUntil([&] { return !Closed().empty(); }, 3000));
  EXPECT_EQ(Closed()[0].item, item);
  EXPECT_FALSE(::IsWindowVisible(m_hwnd));
  EXPECT_EQ(m_popup.GetState(), CTaskbarNotifier::kHidden);
}

TEST_F(TaskbarNotifierTest, ClosedBeforeItsFirstStepItStaysHidden) {
  NotifyItem* item = NewItem(L"gone");
  m_popup.ShowNotification(L"gone", item);
  // No messages are pumped between showing and closing, so no step of the slide has run yet. A
  // step still pending must not bring the window back, which the loop below watches for.
  m_popup.ClosePopup();
  // Longer than the whole slide would take.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages(10);
    ASSERT_FALSE(::IsWindowVisible(m_hwnd));
    ASSERT_EQ(m_popup.GetState(), CTaskbarNotifier::kHidden);
  }
  // Even an item whose slide never began is handed back, and exactly once.
  ASSERT_EQ(Closed().size(), 1u);
  EXPECT_EQ(Closed()[0].item, item);
}

TEST_F(TaskbarNotifierTest, HoverTurnsTheTextBlueWithAHandCursor) {
  ASSERT_TRUE(ShowFully(L"Hover me\nplease", NewItem(L"hover")));
  const RECT text{10, 30, 190, 131};
  // Lets the paint happen before the pixels are read.
  PumpMessages(50);
  // SetUp moved the pointer to (300, 300), away from the popup, so the text starts in its normal
  // colour.
  EXPECT_EQ(CountPixels(m_hwnd, text, RGB(0, 0, 200)), 0);
  EXPECT_GT(CountPixels(m_hwnd, text, RGB(0, 0, 0)), 20);

  ::SendMessageW(m_hwnd, WM_MOUSEHOVER, 0, MAKELPARAM(50, 50));
  PumpMessages(50);
  // Only pixels of the exact colour count, and 20 is a loose lower bound for drawn text. Together
  // with the check for no black left, it shows that the whole text was redrawn and not drawn over.
  EXPECT_GT(CountPixels(m_hwnd, text, RGB(0, 0, 200)), 20);
  EXPECT_EQ(CountPixels(m_hwnd, text, RGB(0, 0, 0)), 0);

  ::SendMessageW(m_hwnd, WM_MOUSELEAVE, 0, 0);
  PumpMessages(50);
  EXPECT_EQ(CountPixels(m_hwnd, text, RGB(0, 0, 200)), 0);

  // TRUE tells the system that the cursor has been set and stops further handling, which could put
  // the class cursor back.
  EXPECT_TRUE(
      ::SendMessageW(m_hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  // Predefined cursors are shared, so loading one again gives the same handle and the two can be
  // compared.
  EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, IDC_HAND));
  m_popup.ClosePopup();
}

TEST_F(TaskbarNotifierTest, ShowingAndClosingManyTimesLeaksNoGdiOrUserObjects) {
  // One full round before the baseline, so that objects created once on first use are not taken
  // for leaks.
  ASSERT_TRUE(ShowFully(L"warm up", NewItem(L"warm up")));
  m_popup.ClosePopup();
  PumpMessages(20);
  const long gdi = gdi_objects::Count();
  // A count of zero would make the comparison at the end meaningless.
  ASSERT_GT(gdi, 0);
  const DWORD user = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
  for (int i = 0; i < 30; ++i) {
    m_popup.ShowNotification(L"again", NewItem(L"again"));
    // Closing in mid-slide, after a forced hover and repaint, exercises the paths that create
    // timers and drawing objects.
    ASSERT_TRUE(PumpUntil([&] { return m_popup.GetState() == CTaskbarNotifier::kAppearing; }, 5000));
    ::SendMessageW(m_hwnd, WM_MOUSEHOVER, 0, 0);
    ::RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    m_popup.ClosePopup();
  }
  PumpMessages(20);
  EXPECT_EQ(gdi_objects::Count(), gdi);
  EXPECT_EQ(::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS), user);
  // One hand-back from the warm-up and one from each of the 30 rounds.
  EXPECT_EQ(Closed().size(), 31u);
}

TEST(TaskbarNotifierSkin, WithoutASkinItOnlyKeepsTheTextAndTheItem) {
  RegisterOwnerClass();
  // There is no fixture here, so records left by an earlier test have to be dropped by hand.
  g_posted.clear();
  HWND owner = ::CreateWindowExW(0, L"NotifierTestOwner", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
  {
    // The inner block destroys the popup before its owner window.
    CTaskbarNotifier popup;
    ASSERT_TRUE(popup.Create(owner));
    EXPECT_FALSE(popup.LoadSkinBitmap(9999));
    EXPECT_EQ(popup.SkinWidth(), 0);
    auto* first = new NotifyItem{L"a", L"u", NOTIFY_MAIL};
    popup.ShowNotification(L"a", first);
    EXPECT_FALSE(::IsWindowVisible(popup.GetSafeHwnd()));
    EXPECT_EQ(popup.GetText(), L"a");
    popup.ShowNotification(L"b", new NotifyItem{L"b", L"u", NOTIFY_MAIL});
    PumpUntil([] { return !g_posted.empty(); }, 5000);
    // Only the replaced item has come back; the second one is still with the popup. This also
    // catches a timeout of the wait above, whose result is not used.
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].item, first);
    // No TearDown runs for this test, so the item handed back is deleted here.
    delete g_posted[0].item;
    g_posted.clear();
  }  // the item still held is deleted with the popup
  ::DestroyWindow(owner);
}

}  // namespace
