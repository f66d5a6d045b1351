// The taskbar popup window; see taskbar_notifier.h. The slide is driven by
// window timers; every placement goes through SetWindowPos with
// SWP_NOACTIVATE, and a click is answered with MA_NOACTIVATE, so the popup
// never takes the focus.
#include "ui/taskbar_notifier.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "ui/popup_accessible.h"
#include "win32/dpi.h"
#include "win32/resources.h"
#include "win32/timers.h"

// A function-local static: built on the first call, and every caller gets the same store. HandBack
// posts through it, so whoever takes the items out must come here too.
win32::CPostedRecords<NotifyItem>& HandedBackItems() {
  static win32::CPostedRecords<NotifyItem> items;
  return items;
}

CTaskbarNotifier::CTaskbarNotifier() : m_hHandCursor(::LoadCursorW(nullptr, IDC_HAND)) {}

CTaskbarNotifier::~CTaskbarNotifier() { DestroyWindow(); }

// A second call is refused and leaves the existing window and its parent as they are. The window
// starts with no size and unshown; ShowNotification shows it and the slide timer sizes it.
bool CTaskbarNotifier::Create(HWND parent) {
  if (m_hWnd) return false;
  m_hParent = parent;
  return CWnd::Create(kClassName, L"", WS_POPUP, WS_EX_TOPMOST, 0, 0, 0, 0, parent, nullptr, CS_SAVEBITS | CS_DBLCLKS,
                      reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
}

namespace {

// The size of a bitmap resource from its header, without making the bitmap
// (the three skins together hold almost a megabyte as bitmaps).
bool BitmapResourceSize(UINT bitmapId, int& width, int& height) {
  // A bitmap resource starts directly with its info header, without the file header a .bmp file
  // has. Locking the resource only gives a pointer to it, so nothing has to be freed.
  HINSTANCE instance = win32::ResourceInstance();
  HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(bitmapId), RT_BITMAP);
  HGLOBAL loaded = resource ? ::LoadResource(instance, resource) : nullptr;
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  const DWORD size = resource ? ::SizeofResource(instance, resource) : 0;
  if (!bytes || size < sizeof(BITMAPCOREHEADER)) return false;
  // Both header kinds begin with their own size, which tells them apart. The bytes are copied out
  // instead of being read through a cast pointer, so their alignment does not matter.
  DWORD headerSize = 0;
  std::memcpy(&headerSize, bytes, sizeof headerSize);
  if (headerSize == sizeof(BITMAPCOREHEADER)) {
    BITMAPCOREHEADER core;
    std::memcpy(&core, bytes, sizeof core);
    width = core.bcWidth;
    height = core.bcHeight;
  } else {
    BITMAPINFOHEADER info;
    if (size < sizeof info) return false;
    std::memcpy(&info, bytes, sizeof info);
    width = info.biWidth;
    // A negative height marks a bitmap stored from the top row down: -116 means 116 rows.
    height = info.biHeight < 0 ? -info.biHeight : info.biHeight;
  }
  return width > 0 && height > 0;
}

}  // namespace

// Replaces all skins by this one, which sets the popup's nominal size and resets the text
// rectangle to the whole skin, so SetTextRect has to come after it. The header is read before
// anything is cleared: on failure the old skins stay.
bool CTaskbarNotifier::LoadSkinBitmap(UINT bitmapId) {
  int width = 0, height = 0;
  if (!BitmapResourceSize(bitmapId, width, height)) return false;
  m_skins.clear();
  m_skins.push_back(Skin{bitmapId, {}, width, height});
  m_nSkinWidth = width;
  m_nSkinHeight = height;
  m_rcText = RECT{0, 0, m_nSkinWidth, m_nSkinHeight};
  return true;
}

// Adds another size of the picture for OnEraseBackground to choose from. The nominal size and the
// text rectangle stay those of the skin given to LoadSkinBitmap.
bool CTaskbarNotifier::AddSkinBitmap(UINT bitmapId) {
  int width = 0, height = 0;
  if (!BitmapResourceSize(bitmapId, width, height)) return false;
  m_skins.push_back(Skin{bitmapId, {}, width, height});
  return true;
}

// Takes ownership of both fonts. Clearing the face name makes MakeFonts return early, so a change
// of DPI leaves these fonts as they are.
void CTaskbarNotifier::SetFonts(HFONT normal, HFONT hover) {
  m_strFontFace.clear();
  m_fontNormal.reset(normal);
  m_fontHover.reset(hover);
}

// MakeFonts reads the face and size from the members, so they are set first and put back when it
// fails; the fonts in use are then untouched. A null or empty name succeeds and keeps the present
// fonts.
bool CTaskbarNotifier::SetTextFont(const wchar_t* faceName, int pointSizeTenths) {
  const std::wstring oldFace = m_strFontFace;
  const int oldTenths = m_nFontTenths;
  m_strFontFace = faceName ? faceName : L"";
  m_nFontTenths = pointSizeTenths;
  if (MakeFonts()) return true;
  m_strFontFace = oldFace;
  m_nFontTenths = oldTenths;
  return false;
}

// Makes the normal and the underlined font for the current DPI. There are 72 points to the inch,
// hence 720 for tenths: 90 tenths at 96 DPI give 96 * 90 / 720 = 12 pixels. The height is negative
// because that asks for the character height, without the internal leading.
bool CTaskbarNotifier::MakeFonts() {
  if (m_strFontFace.empty()) return true;
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, m_strFontFace.c_str(), LF_FACESIZE);
  // A point size in tenths becomes a character height in pixels of the screen.
  lf.lfHeight = -::MulDiv(m_nDpi, m_nFontTenths, 720);
  lf.lfWeight = FW_NORMAL;
  lf.lfItalic = FALSE;
  lf.lfUnderline = FALSE;
  win32::UniqueFont normal(::CreateFontIndirectW(&lf));
  lf.lfUnderline = TRUE;
  win32::UniqueFont hover(::CreateFontIndirectW(&lf));
  // Both fonts must exist before either member is replaced, so the pair never mixes two sizes or
  // faces.
  if (!normal || !hover) return false;
  m_fontNormal = std::move(normal);
  m_fontHover = std::move(hover);
  return true;
}

// Does nothing when the DPI is unchanged, so the fonts are not rebuilt at each showing. m_nDpi is
// set before MakeFonts, which computes the height from it; should that fail, the old fonts stay in
// use.
void CTaskbarNotifier::ApplyDpi(int dpi) {
  if (dpi <= 0) dpi = popup::kBaseDpi;
  if (dpi == m_nDpi) return;
  m_nDpi = dpi;
  MakeFonts();
}

void CTaskbarNotifier::SetTextColors(COLORREF normal, COLORREF hover) {
  m_crNormal = normal;
  m_crHover = hover;
  Redraw();
}

void CTaskbarNotifier::SetTextRect(const RECT& rect) { m_rcText = rect; }

// Gives the item to the parent by a posted message, so the parent handles it later and not inside
// this call. Without a parent the item is destroyed on return. ClosePopup passes on what it holds,
// which may be null.
void CTaskbarNotifier::HandBack(std::unique_ptr<NotifyItem> item) {
  if (m_hParent) HandedBackItems().Post(m_hParent, WM_NOTIFIER_CLOSED, 0, item);
}

bool CTaskbarNotifier::FindTaskbar() {
  const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
  RECT rc{};
  HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
  if (taskbar) ::GetWindowRect(taskbar, &rc);
  // The popup lives on the taskbar's monitor and takes its DPI.
  ApplyDpi(static_cast<int>(taskbar ? win32::MonitorDpi(::MonitorFromWindow(taskbar, MONITOR_DEFAULTTOPRIMARY))
                                    : win32::SystemDpi()));
  // Without a taskbar the rectangle is all zeros. The steps are computed after ApplyDpi, so that
  // they go with the DPI just taken over.
  m_rcTaskbar = popup::Rect{rc.left, rc.top, rc.right, rc.bottom};
  m_nEdge = popup::FindEdge(m_rcTaskbar, screenWidth);
  m_steps = popup::ComputeSteps(m_nEdge, Width(), Height(), kStepDelay);
  return m_steps.showPeriod > 0;
}

void CTaskbarNotifier::ShowNotification(const std::wstring& text, NotifyItem* item) {
  ShowNotification(text, {}, item);
}

// The text and each detail on a line of its own: "A" with details "b" and "c" gives "A\nb\nc". The
// window text and the accessible name both come from here.
std::wstring CTaskbarNotifier::FullText() const {
  std::wstring full = m_strText;
  for (const std::wstring& line : m_listDetails) full += L"\n" + line;
  return full;
}

void CTaskbarNotifier::ShowNotification(const std::wstring& text, std::vector<std::wstring> details, NotifyItem* item) {
  m_strText = text;
  m_listDetails = std::move(details);
  // The popup owns the item from here on and hands the previous one back. The same pointer passed
  // again is simply kept: handing it back and taking it again would give it two owners.
  if (m_pItem.get() != item) {
    if (m_pItem) HandBack(std::move(m_pItem));
    m_pItem.reset(item);
  }
  if (!m_hWnd) return;
  // Screen readers (and tests) read what the popup shows from its window text.
  ::SetWindowTextW(m_hWnd, FullText().c_str());
  m_nStayTime = kStayTime;
  // When the popup cannot be placed, the text and the item are kept all the same; the item goes
  // back with the next different one or with ClosePopup.
  if (m_nSkinWidth <= 0 || m_nSkinHeight <= 0 || !FindTaskbar()) return;

  switch (m_nState) {
    case kHidden:
      // The state stays kHidden until the first tick of kTimerAppear. Another call before that
      // tick comes through here again and restarts the same timer.
      m_pos = popup::StartPlacement(m_nEdge, m_rcTaskbar, Width(), Height());
      ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
      ::SetTimer(m_hWnd, kTimerAppear, m_steps.showPeriod, nullptr);
      break;
    // Only the text changes; the slide goes on, and the full stay time begins when it ends.
    case kAppearing:
      Redraw();
      break;
    case kStaying:
      Redraw();
      // Once the stay has ended the slide back is already timed while the
      // state still says staying: stop it too, so the new text stays its time.
      ::KillTimer(m_hWnd, kTimerStay);
      ::KillTimer(m_hWnd, kTimerDisappear);
      win32::SetCoalescingTimer(m_hWnd, kTimerStay, m_nStayTime, win32::ToleranceFor(m_nStayTime));
      break;
    case kDisappearing:
      ::KillTimer(m_hWnd, kTimerDisappear);
      win32::SetCoalescingTimer(m_hWnd, kTimerStay, m_nStayTime, win32::ToleranceFor(m_nStayTime));
      // Jumps straight back to the full size instead of sliding out again, then stays for the full
      // time.
      m_pos = popup::FullPlacement(m_nEdge, m_rcTaskbar, Width(), Height(), m_pos);
      PlaceWindow();
      m_nState = kStaying;
      Redraw();
      break;
  }
  // Comes after the new text is stored, because a screen reader may answer the event with
  // WM_GETOBJECT, which is served from FullText.
  popup_accessible::Announce(m_hWnd);
}

void CTaskbarNotifier::ClosePopup() {
  // All three: a popup shown but not yet stepped is still "hidden" with its
  // first timer running, and must not slide out after being closed.
  if (m_hWnd) {
    ::KillTimer(m_hWnd, kTimerAppear);
    ::KillTimer(m_hWnd, kTimerStay);
    ::KillTimer(m_hWnd, kTimerDisappear);
    ::MoveWindow(m_hWnd, 0, 0, 0, 0, TRUE);
    ::ShowWindow(m_hWnd, SW_HIDE);
  }
  m_pos = popup::Placement{};
  m_nState = kHidden;
  // Otherwise the next popup could start in the hover colour and font although the pointer is
  // elsewhere.
  m_bPointerOver = false;
  HandBack(std::move(m_pItem));
}

void CTaskbarNotifier::PlaceWindow() {
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, m_pos.x, m_pos.y, m_pos.width, m_pos.height, SWP_NOACTIVATE);
}

void CTaskbarNotifier::Redraw() {
  // The erase is needed because OnPaint draws the text transparently: without the skin painted
  // anew, the old text would show through the new.
  if (m_hWnd) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Runs the popup's life as a chain of timers: appear ticks until Grow reports the full size, stay
// fires once, disappear ticks until Shrink has nothing left, and ClosePopup ends it.
void CTaskbarNotifier::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerAppear:
      m_nState = kAppearing;
      if (popup::Grow(m_nEdge, m_rcTaskbar, Width(), Height(), m_steps.showIncrement, m_pos)) {
        ::KillTimer(m_hWnd, kTimerAppear);
        win32::SetCoalescingTimer(m_hWnd, kTimerStay, m_nStayTime, win32::ToleranceFor(m_nStayTime));
        m_nState = kStaying;
      }
      // Placed after the test, so the last step to the full size is shown too.
      PlaceWindow();
      break;
    case kTimerStay:
      ::KillTimer(m_hWnd, kTimerStay);
      ::SetTimer(m_hWnd, kTimerDisappear, m_steps.hidePeriod, nullptr);
      break;
    case kTimerDisappear:
      m_nState = kDisappearing;
      if (popup::Shrink(m_nEdge, m_steps.hideIncrement, m_pos)) {
        PlaceWindow();
      } else {
        ::KillTimer(m_hWnd, kTimerDisappear);
        ClosePopup();
      }
      break;
  }
}

void CTaskbarNotifier::OnEraseBackground(HDC dc) {
  if (m_skins.empty()) return;
  const int width = Width(), height = Height();
  // The skin drawn for this size, else the smallest larger one (or the
  // largest) scaled with averaging, which blurs less than stretching up.
  Skin *exact = nullptr, *larger = nullptr, *largest = nullptr;
  // With skins 200, 300 and 400 wide, a width of 250 takes the 300 one and a width of 500 the 400
  // one. The list is not empty here, so largest is always set.
  for (Skin& s : m_skins) {
    if (s.width == width && s.height == height) exact = &s;
    if (s.width >= width && (!larger || s.width < larger->width)) larger = &s;
    if (!largest || s.width > largest->width) largest = &s;
  }
  Skin* skin = exact ? exact : larger ? larger : largest;
  // The bitmap is loaded when first drawn and then kept. If loading fails, nothing is drawn and
  // the next erase tries again.
  if (!skin->bitmap) {
    skin->bitmap.reset(static_cast<HBITMAP>(
        ::LoadImageW(win32::ResourceInstance(), MAKEINTRESOURCEW(skin->id), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    if (!skin->bitmap) return;
  }
  win32::UniqueDc memory(::CreateCompatibleDC(dc));
  if (!memory) return;
  HGDIOBJ old = ::SelectObject(memory.get(), skin->bitmap.get());
  if (skin->width == width && skin->height == height) {
    ::BitBlt(dc, 0, 0, m_pos.width, m_pos.height, memory.get(), 0, 0, SRCCOPY);
  } else {
    // HALFTONE averages the pixels, and Windows requires the brush origin to be set after choosing
    // it. The skin is scaled to the full size, not to m_pos, so a sliding popup shows a part of
    // the picture and not a squeezed one.
    const int oldMode = ::SetStretchBltMode(dc, HALFTONE);
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    ::StretchBlt(dc, 0, 0, width, height, memory.get(), 0, 0, skin->width, skin->height, SRCCOPY);
    ::SetStretchBltMode(dc, oldMode);
  }
  ::SelectObject(memory.get(), old);
}

void CTaskbarNotifier::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  ::SetTextColor(dc, m_bPointerOver ? m_crHover : m_crNormal);
  HFONT font = m_bPointerOver ? m_fontHover.get() : m_fontNormal.get();
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  DrawLines(dc, TextArea());
  if (oldFont) ::SelectObject(dc, oldFont);
  ::EndPaint(m_hWnd, &ps);
}

RECT CTaskbarNotifier::TextArea() const {
  // m_rcText is kept unscaled and converted at each use, so a change of DPI needs no update of it.
  return {popup::ScaleToDpi(m_rcText.left, m_nDpi), popup::ScaleToDpi(m_rcText.top, m_nDpi),
          popup::ScaleToDpi(m_rcText.right, m_nDpi), popup::ScaleToDpi(m_rcText.bottom, m_nDpi)};
}

namespace {

popup::Measure MeasureOn(HDC dc) {
  // The function holds only the DC's handle: it may be used only while that DC lives, and it
  // measures with the font selected at the time of the call.
  return [dc](std::wstring_view piece) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, piece.data(), static_cast<int>(piece.size()), &size);
    return static_cast<int>(size.cx);
  };
}

int LineHeight(HDC dc) {
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // At least 1, even if the metrics could not be read and are still zero.
  return std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
}

}  // namespace

// Tells whether the text alone, without details, fits the text area in the normal font: three
// lines of 16 pixels fit a height of 48 but not 47. When it cannot measure, it answers true.
bool CTaskbarNotifier::Fits(const std::wstring& text) const {
  if (!m_fontNormal) return true;
  win32::UniqueDc dc(::CreateCompatibleDC(nullptr));
  if (!dc) return true;
  HGDIOBJ old = ::SelectObject(dc.get(), m_fontNormal.get());
  const RECT area = TextArea();
  const size_t lines = popup::BreakLines(text, area.right - area.left, MeasureOn(dc.get())).size();
  const bool fits = static_cast<int>(lines) * LineHeight(dc.get()) <= area.bottom - area.top;
  ::SelectObject(dc.get(), old);
  return fits;
}

// The text broken into lines at spaces, then each detail line that fits,
// the whole centred in the area; what does not fit ends with "…".
void CTaskbarNotifier::DrawLines(HDC dc, const RECT& area) {
  const popup::Measure measure = MeasureOn(dc);
  const int lineHeight = LineHeight(dc);
  const int areaHeight = area.bottom - area.top, width = area.right - area.left;
  std::vector<std::wstring> lines =
      popup::FitLines(popup::BreakLines(m_strText, width, measure), width, areaHeight, lineHeight, measure);
  // The details get only the room the text leaves: layout.details says how many of them are drawn,
  // layout.top where the first line starts.
  const popup::TextLayout layout = popup::LayOutText(areaHeight, static_cast<int>(lines.size()) * lineHeight,
                                                     lineHeight, static_cast<int>(m_listDetails.size()));
  for (int i = 0; i < layout.details; ++i) lines.push_back(popup::FitWithEllipsis(m_listDetails[i], width, measure));
  int y = area.top + layout.top;
  for (const std::wstring& line : lines) {
    RECT rcLine = {area.left, y, area.right, y + lineHeight};
    ::DrawTextW(dc, line.c_str(), static_cast<int>(line.size()), &rcLine, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    y += lineHeight;
  }
}

LRESULT CTaskbarNotifier::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE: {
      // Windows drops a tracking request once it has reported, so each move asks again. Hover
      // reports therefore repeat, and m_bPointerOver keeps them from redrawing every time.
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof(track);
      track.dwFlags = TME_HOVER | TME_LEAVE;
      track.hwndTrack = m_hWnd;
      track.dwHoverTime = 1;
      ::TrackMouseEvent(&track);
      break;
    }
    case WM_MOUSEHOVER:
      if (!m_bPointerOver) {
        m_bPointerOver = true;
        Redraw();
      }
      return 0;
    case WM_MOUSELEAVE:
      if (m_bPointerOver) {
        m_bPointerOver = false;
        Redraw();
      }
      return 0;
    case WM_LBUTTONUP: {
      const bool inCloseBox = popup::InCloseBox(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), Width(),
                                                popup::ScaleToDpi(popup::kCloseBoxSize, m_nDpi));
      // wParam is 1 for a click in the close box, else 0. lParam only lends the item: the popup
      // still owns it and does not close itself here, so the receiver must not delete it.
      if (m_hParent)
        ::PostMessageW(m_hParent, WM_NOTIFIER_CLICKED, inCloseBox ? 1 : 0, reinterpret_cast<LPARAM>(m_pItem.get()));
      break;
    }
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(m_hHandCursor);
        return TRUE;
      }
      break;
    // FindTaskbar also runs for a sliding popup, to renew its DPI, edge and steps; only a staying
    // one is placed at once. A hidden popup needs neither, since ShowNotification asks again.
    case WM_DPICHANGED:
      // The taskbar's monitor changed its scale: a popup fully out takes its
      // new size in the corner at once, one sliding goes on at the new size.
      if (m_nState != kHidden && FindTaskbar() && m_nState == kStaying) {
        m_pos = popup::FullPlacement(m_nEdge, m_rcTaskbar, Width(), Height(),
                                     popup::StartPlacement(m_nEdge, m_rcTaskbar, Width(), Height()));
        PlaceWindow();
      }
      Redraw();
      return 0;
    case WM_ERASEBKGND:
      OnEraseBackground(reinterpret_cast<HDC>(wParam));
      return TRUE;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_TIMER:
      OnTimer(wParam);
      break;
    case WM_GETOBJECT:
      // A zero answer falls through to the default handling, so the system answers for the
      // window's other objects.
      if (LRESULT object = popup_accessible::Answer(m_hWnd, wParam, lParam, FullText())) return object;
      break;
  }
  return DefaultProc(msg, wParam, lParam);
}
