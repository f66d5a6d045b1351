// The data exchange helpers, the hyperlink control and the pictures, on real
// windows under Wine.
#include <gtest/gtest.h>

// windows.h first: the other platform headers build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <climits>
#include <string>

#include "common/message_boxes.h"
#include "common/wait.h"
#include "page_test_support.h"
#include "pages/hyperlink.h"
#include "res/resource.h"
#include "win32/ddx.h"
#include "win32/message_box.h"
#include "win32/resources.h"

namespace {

// Claims only WM_INITDIALOG, where TRUE lets the system set the first focus. Other messages get
// FALSE and the default dialog handling, so no page code alters the controls between a test's
// steps.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// A page template as a plain child dialog of a top-level window.
class DialogHost {
 public:
  // The dialog handle stays null if the template cannot be loaded, and the constructor does not
  // report it. A test that relies on the handle asserts Dialog() first.
  explicit DialogHost(UINT templateId) {
    m_hParent = ::CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                  nullptr);
    m_hDialog =
        ::CreateDialogParamW(win32::ResourceInstance(), MAKEINTRESOURCEW(templateId), m_hParent, &PlainDialogProc, 0);
    ::ShowWindow(m_hParent, SW_SHOW);
    ::ShowWindow(m_hDialog, SW_SHOW);
    testutil::PumpMessages();
  }
  // Destroying the parent also destroys its child dialog, so m_hDialog needs no call of its own.
  ~DialogHost() { ::DestroyWindow(m_hParent); }
  HWND Dialog() const { return m_hDialog; }
  HWND Parent() const { return m_hParent; }

 private:
  HWND m_hParent = nullptr;
  HWND m_hDialog = nullptr;
};

// -- data exchange -------------------------------------------------------------

TEST(DataExchange, TextWithALimit) {
  // In place before the exchanges, because the failing read-back below raises a message box that
  // would otherwise wait for a user.
  testutil::MessageBoxCatcher boxes;
  DialogHost host(IDD_PAGE_CONNECT);
  HWND dlg = host.Dialog();
  ASSERT_TRUE(dlg);

  std::wstring url = L"http://a", user = L"kim";
  {
    // The flag gives the direction: false writes the variables to the controls, true reads the
    // controls back into the variables.
    win32::CDataExchange dx(dlg, false);
    win32::DDX_Text(dx, IDC_URL, url, 16);
    win32::DDX_Text(dx, IDC_EMAIL, user, 0);
    EXPECT_FALSE(dx.Failed());
  }
  EXPECT_EQ(pagetest::ControlText(dlg, IDC_URL), L"http://a");
  EXPECT_EQ(::SendDlgItemMessageW(dlg, IDC_URL, EM_GETLIMITTEXT, 0, 0), 16);

  // Typing cannot pass the limit...
  ::SendDlgItemMessageW(dlg, IDC_URL, EM_SETSEL, 8, 8);
  ::SendDlgItemMessageW(dlg, IDC_URL, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"bcdefghijklmnopq"));
  // The field held 8 characters and the insertion brings 16 more; of those 24 the edit control
  // keeps the first 16.
  EXPECT_EQ(pagetest::ControlText(dlg, IDC_URL).size(), 16u);

  // ...but a longer text set from outside fails the read-back, and the
  // exchanges after it do nothing.
  pagetest::SetControlText(dlg, IDC_URL, std::wstring(17, L'x'));
  // The control now says "lee" while the variable still holds "kim", so a second exchange that ran
  // in spite of the failure would show.
  pagetest::SetControlText(dlg, IDC_EMAIL, L"lee");
  {
    win32::CDataExchange dx(dlg, true);
    win32::DDX_Text(dx, IDC_URL, url, 16);
    win32::DDX_Text(dx, IDC_EMAIL, user, 0);
    EXPECT_TRUE(dx.Failed());
    EXPECT_EQ(dx.LastControl(), IDC_URL);
  }
  // The overlong text reaches the variable even though the exchange failed, so a caller has to
  // check Failed() before using the value.
  EXPECT_EQ(url, std::wstring(17, L'x'));
  EXPECT_EQ(user, L"kim");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, win32::FormatResString(IDS_ENTER_MAX_CHARS, 16));
  EXPECT_NE(boxes.Boxes()[0].text.find(L"16"), std::wstring::npos);
  EXPECT_EQ(boxes.Boxes()[0].caption, win32::AppTitle());
}

TEST(DataExchange, UnsignedNumberAndRange) {
  DialogHost host(IDD_PAGE_ALERT);
  HWND dlg = host.Dialog();
  ASSERT_TRUE(dlg);
  const std::wstring notANumber = win32::LoadResString(IDS_ENTER_INTEGER);
  const std::wstring outOfRange = win32::FormatResString(IDS_ENTER_INTEGER_RANGE, 5, 60);
  // The rows cover two kinds of refusal. Text that is no unsigned number leaves the variable
  // alone, while a number outside 5 to 60 is stored and then refused. "99999999999" does not fit
  // 32 bits: it is stored as UINT_MAX, so it gets the range message, not the integer one.
  struct Case {
    const wchar_t* text;
    UINT value;                   // after the exchange (7 = unchanged)
    const std::wstring* message;  // null: accepted
  } cases[] = {
      {L"5", 5, nullptr},
      {L"60", 60, nullptr},
      {L" 12 ", 12, nullptr},
      {L"4", 4, &outOfRange},
      {L"61", 61, &outOfRange},
      {L"0", 0, &outOfRange},
      {L"99999999999", UINT_MAX, &outOfRange},
      {L"", 7, &notANumber},
      {L"-5", 7, &notANumber},
      {L"1e3", 7, &notANumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    // A new catcher for each row, so the count of boxes below belongs to this row alone.
    testutil::MessageBoxCatcher boxes;
    pagetest::SetControlText(dlg, IDC_INTERVAL, c.text);
    // 7 lies inside 5 to 60, so the range check has no complaint about an unchanged value. For a
    // row such as "-5" the single box must therefore come from DDX_Text.
    UINT value = 7;
    win32::CDataExchange dx(dlg, true);
    win32::DDX_Text(dx, IDC_INTERVAL, value);
    win32::DDV_MinMaxUInt(dx, value, 5, 60);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(dx.Failed(), c.message != nullptr);
    if (c.message) {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, *c.message);
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
    }
  }
  UINT value = 42;
  win32::CDataExchange dx(dlg, false);
  win32::DDX_Text(dx, IDC_INTERVAL, value);
  EXPECT_EQ(pagetest::ControlText(dlg, IDC_INTERVAL), L"42");
}

TEST(DataExchange, CheckBoxBothWays) {
  DialogHost host(IDD_PAGE_ALERT);
  HWND dlg = host.Dialog();
  // Each pass writes one state, clicks the box and reads the opposite: 1 is shown checked, the
  // click clears it, and the read gives 0.
  for (BOOL state : {1, 0}) {
    BOOL value = state;
    win32::CDataExchange write(dlg, false);
    win32::DDX_Check(write, IDC_NOTIFY_MAIL, value);
    EXPECT_EQ(pagetest::IsChecked(dlg, IDC_NOTIFY_MAIL), state == 1);
    ::SendDlgItemMessageW(dlg, IDC_NOTIFY_MAIL, BM_CLICK, 0, 0);
    win32::CDataExchange read(dlg, true);
    win32::DDX_Check(read, IDC_NOTIFY_MAIL, value);
    EXPECT_EQ(value, 1 - state);
  }
}

TEST(MessageBox, CaptionIsTheApplicationTitle) {
  testutil::MessageBoxCatcher boxes;
  EXPECT_EQ(win32::AppMessageBox(nullptr, L"line one\nline two", MB_OK | MB_ICONWARNING), IDOK);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, win32::AppTitle());
  EXPECT_EQ(boxes.Boxes()[0].text, L"line one\nline two");
}

// -- hyperlink -------------------------------------------------------------------

// A left-aligned static in a plain window, turned into a link.
struct LinkHost {
  // The control starts at x 100, y 20 in the parent, and the edges expected in the tests follow
  // from that: with a width of 200 its right edge is 300 and its centre 200.
  explicit LinkHost(const wchar_t* text, DWORD style = SS_LEFT, int width = 40) {
    parent = ::CreateWindowExW(0, L"Static", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 200, nullptr,
                               nullptr, nullptr, nullptr);
    control = ::CreateWindowExW(0, L"Static", text, WS_CHILD | WS_VISIBLE | style, 100, 20, width, 30, parent, nullptr,
                                nullptr, nullptr);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  }
  // Takes the control down with the parent. The tests declare their CHyperLink after the host, so
  // the link is destroyed first, while its window still exists.
  ~LinkHost() { ::DestroyWindow(parent); }
  // GetWindowRect gives screen coordinates. Mapping the two corners as two points makes them
  // comparable with the position passed at creation.
  RECT RectInParent() const {
    RECT r = {};
    ::GetWindowRect(control, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // A DC from GetDC starts with the system font, so the control's font must be selected before
  // measuring, and the old one put back before the release.
  SIZE TextExtent(HFONT font) const {
    wchar_t text[256] = {};
    ::GetWindowTextW(control, text, 256);
    HDC dc = ::GetDC(control);
    HGDIOBJ old = ::SelectObject(dc, font);
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return size;
  }
  HWND parent = nullptr;
  HWND control = nullptr;
};

TEST(HyperLink, SetsItselfUpFromTheStaticControl) {
  LinkHost host(L"http://www.example.com/a/rather/long/address/for/a/small/control");
  CHyperLink link;
  ASSERT_TRUE(link.Subclass(host.control));
  EXPECT_EQ(link.GetURL(), L"http://www.example.com/a/rather/long/address/for/a/small/control");
  // Without SS_NOTIFY a static control sends its parent no STN_CLICKED and lets mouse messages
  // pass through to the window below.
  EXPECT_TRUE(::GetWindowLongPtrW(host.control, GWL_STYLE) & SS_NOTIFY);

  // Asked from the window, not from the link object, so this is the font the control reports, and
  // the text is measured with it below.
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(host.control, WM_GETFONT, 0, 0));
  LOGFONTW lf = {};
  ASSERT_EQ(::GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  EXPECT_TRUE(lf.lfUnderline);

  // Grown from 40 pixels to the text, left edge and top kept.
  RECT r = host.RectInParent();
  SIZE text = host.TextExtent(font);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, text.cx);
  // Makes sure the text really is wider than the initial 40 pixels; otherwise the width check
  // would not prove growth.
  EXPECT_GT(text.cx, 40);
  EXPECT_EQ(r.bottom - r.top, text.cy);

  EXPECT_TRUE(link.HasLinkCursor());
  HWND tip = link.GetToolTip();
  ASSERT_TRUE(tip);
  EXPECT_EQ(::SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  wchar_t tipText[256] = {};
  TOOLINFOW ti = {};
  ti.cbSize = sizeof(ti);
  ti.hwnd = host.control;
  // A tooltip finds a tool by the pair of hwnd and uId, so both must match what the link
  // registered, or no text comes back.
  ti.uId = 1;
  ti.lpszText = tipText;
  ::SendMessageW(tip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&ti));
  EXPECT_EQ(std::wstring(tipText), link.GetURL());
}

TEST(HyperLink, AlignmentDecidesWhichEdgeStays) {
  {
    LinkHost host(L"short", SS_RIGHT, 200);
    CHyperLink link;
    link.Subclass(host.control);
    RECT r = host.RectInParent();
    // The control spanned 100 to 300 and shrinks to the text, so only its left edge may move.
    EXPECT_EQ(r.right, 300);
    EXPECT_LT(r.right - r.left, 200);
  }
  {
    LinkHost host(L"short", SS_CENTER, 200);
    CHyperLink link;
    link.Subclass(host.control);
    RECT r = host.RectInParent();
    // The middle of 100 to 300. One pixel of tolerance covers an odd difference in width, which
    // cannot be split evenly.
    EXPECT_NEAR((r.left + r.right) / 2.0, 200.0, 1.0);
    EXPECT_LT(r.right - r.left, 200);
  }
}

TEST(HyperLink, EmptyTextShowsTheAddress) {
  LinkHost host(L"");
  CHyperLink link;
  // Set before Subclass, which finds no text in the control and has to show this address instead.
  link.SetURL(L"http://www.example.com/");
  link.Subclass(host.control);
  wchar_t text[256] = {};
  ::GetWindowTextW(host.control, text, 256);
  EXPECT_EQ(std::wstring(text), L"http://www.example.com/");
}

TEST(HyperLink, HoverColourFollowsThePointer) {
  LinkHost host(L"http://www.example.com/");
  CHyperLink link;
  link.Subclass(host.control);
  EXPECT_EQ(link.GetTextColour(), RGB(0, 0, 255));
  ::SendMessageW(host.control, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_TRUE(link.IsOverControl());
  EXPECT_EQ(link.GetTextColour(), ::GetSysColor(COLOR_HIGHLIGHT));
  // The capture keeps mouse moves coming after the pointer has left the control. Without it the
  // link would not learn of the leaving and would keep its hover colour.
  EXPECT_EQ(::GetCapture(), host.control);
  ::SendMessageW(host.control, WM_MOUSEMOVE, 0, MAKELPARAM(2, 3));
  EXPECT_TRUE(link.IsOverControl()) << "a point inside changes nothing";
  ::SendMessageW(host.control, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<WORD>(-5), 2));
  // The x of -5 travels as the word 0xFFFB; read as a signed value it lies just left of the
  // control.
  EXPECT_FALSE(link.IsOverControl());
  EXPECT_NE(::GetCapture(), host.control);
  EXPECT_EQ(link.GetTextColour(), RGB(0, 0, 255));
  // TRUE ends the cursor handling here, so the default processing does not replace the link's
  // cursor.
  EXPECT_EQ(::SendMessageW(host.control, WM_SETCURSOR, reinterpret_cast<WPARAM>(host.control), HTCLIENT), TRUE);
}

TEST(HyperLink, OpenTargetAndErrorTexts) {
  EXPECT_EQ(CHyperLink::OpenTarget(L"http://www.example.com/"), L"http://www.example.com/");
  EXPECT_EQ(CHyperLink::OpenTarget(L"kim@example.com"), L"mailto:kim@example.com");
  EXPECT_EQ(CHyperLink::OpenTarget(L"http://x.example/@home"), L"mailto:http://x.example/@home");
  EXPECT_EQ(CHyperLink::ShellErrorText(26), L"A sharing violation occurred.");
  EXPECT_EQ(CHyperLink::ShellErrorText(0), L"The operating system is out\nof memory or resources.");
  EXPECT_EQ(CHyperLink::ShellErrorText(4), L"Unknown Error (4) occurred.");
  // ShellExecute reports failures as values up to 32. A number without a text of its own, 33
  // included, is named in the general message.
  EXPECT_EQ(CHyperLink::ShellErrorText(33), L"Unknown Error (33) occurred.");
}

TEST(HyperLink, FailedOpenExplainsAndStaysUnvisited) {
  testutil::MessageBoxCatcher boxes;
  // The folder exists and only the file is missing, so the shell reports file not found
  // (SE_ERR_FNF) and not path not found.
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  LinkHost host(L"");
  CHyperLink link;
  link.SetURL(std::wstring(windows) + L"\\no-such-file.devoviza-test");
  link.Subclass(host.control);
  // The control's own click, as the dialog passes it on.
  INT_PTR result = 0;
  // The control was created without an id, so the low word is 0, and the window handle in lParam
  // tells the link that the click is its own.
  EXPECT_TRUE(
      link.HandleParentMessage(WM_COMMAND, MAKEWPARAM(0, STN_CLICKED), reinterpret_cast<LPARAM>(host.control), result));
  EXPECT_FALSE(link.IsVisited());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, L"Unable to open hyperlink:\n\n" + CHyperLink::ShellErrorText(SE_ERR_FNF));
  EXPECT_EQ(link.GetTextColour(), RGB(0, 0, 255));
}

// -- pictures --------------------------------------------------------------------

TEST(Pictures, ApplicationIconInEverySize) {
  for (int size : {16, 24, 32, 48}) {
    HICON icon = static_cast<HICON>(
        ::LoadImageW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON, size, size, 0));
    ASSERT_TRUE(icon) << size;
    ICONINFO info = {};
    // GetIconInfo creates copies of both bitmaps, which the caller must delete apart from the icon
    // itself.
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bm = {};
    ::GetObjectW(info.hbmColor, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, size);
    EXPECT_EQ(bm.bmHeight, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
  // Counts through the ids, so the IDI_ANIM_ values must stay consecutive in the resource header.
  for (int id = IDI_ANIM_1; id <= IDI_ANIM_4; ++id) {
    HICON icon =
        static_cast<HICON>(::LoadImageW(win32::ResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
    EXPECT_TRUE(icon) << id;
    if (icon) ::DestroyIcon(icon);
  }
}

TEST(Pictures, SkinHasBandCloseBoxAndGradient) {
  // LR_CREATEDIBSECTION keeps the colour depth of the resource instead of converting it to the
  // display's. It also lets GetObjectW fill a whole DIBSECTION, which the size check below
  // requires.
  HBITMAP skin = static_cast<HBITMAP>(
      ::LoadImageW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDB_SKIN), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_TRUE(skin);
  DIBSECTION dib = {};
  ASSERT_EQ(::GetObjectW(skin, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
  EXPECT_EQ(dib.dsBm.bmWidth, 200);
  EXPECT_EQ(dib.dsBm.bmHeight, 141);
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 24);

  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, skin);
  // Adds the three channels, giving 0 for black and 765 for white, so a sum above 700 is nearly
  // white.
  auto brightness = [&](int x, int y) {
    COLORREF c = ::GetPixel(dc, x, y);
    return GetRValue(c) + GetGValue(c) + GetBValue(c);
  };
  EXPECT_LT(brightness(50, 3), 300) << "dark band";
  EXPECT_GT(brightness(50, 8), 700) << "nearly white below the band";
  COLORREF bottom = ::GetPixel(dc, 100, 139);
  // In a grey or white pixel red and blue are about equal, so a lead of more than 60 shows a real
  // blue tint.
  EXPECT_GT(GetBValue(bottom), GetRValue(bottom) + 60) << "sky blue at the bottom";
  EXPECT_GT(brightness(50, 8), brightness(50, 130));
  EXPECT_LT(brightness(181, 18), 300) << "close box is dark";
  EXPECT_GT(brightness(189, 10), 600) << "its cross is light";
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(skin);
}

}  // namespace
