// The link control of the Information page: its look, cursor and tooltip,
// and opening the address with the shell. Owns its font, cursor and tooltip.
#include "pages/hyperlink.h"

#include <commctrl.h>
#include <shellapi.h>

#include "core/text.h"
#include "win32/message_box.h"
#include "win32/window.h"

namespace {

// Dresses a static control as a link and opens its address through the shell. Subclass prepares
// the plain control first and only then hooks its messages. From there on HandleMessage sees the
// control's own messages (mouse, cursor, destruction), while HandleParentMessage gets the colour
// request and the click, which Windows sends to the parent. The two meet in m_bOverControl and
// m_bVisited: GetTextColour reads them only when the control is painted, so a change to either
// shows after a repaint.
constexpr UINT_PTR kToolId = 1;
constexpr WORD kHelpHandCursor = 106;

}  // namespace

CHyperLink::CHyperLink()
    : m_crLinkColour(RGB(0, 0, 255)),
      m_crVisitedColour(RGB(250, 0, 0)),
      m_crHoverColour(::GetSysColor(COLOR_HIGHLIGHT)) {}

// OnFinalDestroy clears the handle after destroying the cursor, so the cursor is not destroyed
// twice.
CHyperLink::~CHyperLink() {
  if (m_hLinkCursor) ::DestroyCursor(m_hLinkCursor);
}

// Hovering wins over visited: an opened link under the mouse shows the highlight colour.
COLORREF CHyperLink::GetTextColour() const {
  if (m_bOverControl) return m_crHoverColour;
  return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

// Refuses a null window and an object that already has one. The set-up runs before the hook is in
// place, so its helpers must work with the hWnd they are given and not with m_hWnd.
bool CHyperLink::Subclass(HWND hWnd) {
  if (!hWnd || GetSafeHwnd()) return false;
  PreSubclassWindow(hWnd);
  return CWnd::Subclass(hWnd);
}

// Without SS_NOTIFY a static control sends no STN_CLICKED and clicks would be lost. The order
// below matters: text and font must be final before AdjustToText measures them, and the size must
// be final before the tooltip takes the client area.
void CHyperLink::PreSubclassWindow(HWND hWnd) {
  ::SetWindowLongPtrW(hWnd, GWL_STYLE, ::GetWindowLongPtrW(hWnd, GWL_STYLE) | SS_NOTIFY);

  // Address and text fill in for each other: without an address the text becomes it, and without a
  // text the address is shown.
  if (m_strURL.empty()) m_strURL = win32::WindowText(hWnd);
  if (win32::WindowText(hWnd).empty()) ::SetWindowTextW(hWnd, m_strURL.c_str());

  HFONT current = reinterpret_cast<HFONT>(::SendMessageW(hWnd, WM_GETFONT, 0, 0));
  LOGFONTW lf = {};
  // WM_GETFONT returns null for a control that uses the system font.
  if (!current) current = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  // Starting from the control's own font keeps face and size; only the underline changes.
  if (::GetObjectW(current, sizeof(lf), &lf) == sizeof(lf)) {
    lf.lfUnderline = m_bUnderline ? TRUE : FALSE;
    // The control uses this font but does not own it, so m_Font must keep it alive as long as the
    // control draws with it.
    m_Font.reset(::CreateFontIndirectW(&lf));
    if (m_Font) ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_Font.get()), TRUE);
  }

  if (m_bAdjustToFit) AdjustToText(hWnd);
  if (!m_hLinkCursor) LoadLinkCursor();
  CreateToolTip(hWnd);
}

// Shrinks or grows the control to its text, so that only the text itself reacts to hovering and
// clicks. The rectangle is converted to the parent's client coordinates, which SetWindowPos
// expects for a child window.
void CHyperLink::AdjustToText(HWND hWnd) {
  HWND parent = ::GetParent(hWnd);
  RECT rect = {};
  ::GetWindowRect(hWnd, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);

  std::wstring text = win32::WindowText(hWnd);
  SIZE extent = {};
  HDC dc = ::GetDC(hWnd);
  if (!dc) return;
  // The measure needs the control's font; a fresh device context has the system font selected.
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(hWnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
  BOOL measured = ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  if (old) ::SelectObject(dc, old);
  ::ReleaseDC(hWnd, dc);
  if (!measured) return;

  const LONG_PTR style = ::GetWindowLongPtrW(hWnd, GWL_STYLE);
  const LONG height = rect.bottom - rect.top;
  const LONG width = rect.right - rect.left;
  if (style & SS_CENTERIMAGE) {
    // Keeps the text centred vertically: with a height of 20 and a text of 14, both edges move in
    // by 3. A text taller than the control gives a negative value and the control grows.
    LONG shrink = (height - extent.cy) / 2;
    rect.top += shrink;
    rect.bottom -= shrink;
  } else {
    rect.bottom = rect.top + extent.cy;
  }
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: {
      // The same sideways: a width of 200 and a text of 80 move each edge in by 60, leaving 80
      // around the same centre.
      LONG shrink = (width - extent.cx) / 2;
      rect.left += shrink;
      rect.right -= shrink;
      break;
    }
    case SS_RIGHT:
      rect.left = rect.right - extent.cx;
      break;
    default:
      rect.right = rect.left + extent.cx;
      break;
  }
  ::SetWindowPos(hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER);
}

void CHyperLink::LoadLinkCursor() {
  // The help viewer's hand, as the link has always shown it; where that
  // module or its cursor is missing, the system's own hand cursor.
  wchar_t folder[MAX_PATH] = {};
  UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH);
  // With too small a buffer the call returns the size it needs, so a length of MAX_PATH or more
  // means that folder holds no path.
  if (length > 0 && length < MAX_PATH) {
    std::wstring path = std::wstring(folder, length) + L"\\winhlp32.exe";
    if (HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      if (HCURSOR cursor = ::LoadCursorW(module, MAKEINTRESOURCEW(kHelpHandCursor))) {
        // The loaded cursor belongs to the module, which is released right after; the copy is the
        // link's own and may be destroyed later.
        m_hLinkCursor = static_cast<HCURSOR>(::CopyIcon(cursor));
      }
      ::FreeLibrary(module);
    }
  }
  if (!m_hLinkCursor) {
    // The system's cursor is shared and must not be destroyed, so this one is copied too.
    if (HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND)) m_hLinkCursor = static_cast<HCURSOR>(::CopyIcon(hand));
  }
}

void CHyperLink::CreateToolTip(HWND hWnd) {
  if (m_hToolTip) return;
  m_hToolTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, hWnd, nullptr, nullptr, nullptr);
  if (!m_hToolTip) return;
  // With no flags set, the tool is a rectangle in the control's client area, and the tooltip does
  // not watch the mouse by itself: RelayToToolTip has to pass the messages on.
  TOOLINFOW ti = {};
  ti.cbSize = sizeof(ti);
  ti.hwnd = hWnd;
  ti.uId = kToolId;
  ti.lpszText = m_strURL.data();
  ::GetClientRect(hWnd, &ti.rect);
  ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// The tooltip expects a whole MSG, but a window procedure gets only its parts; time and position
// are taken from the message last retrieved.
void CHyperLink::RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!m_hToolTip) return;
  MSG relayed = {};
  relayed.hwnd = m_hWnd;
  relayed.message = msg;
  relayed.wParam = wParam;
  relayed.lParam = lParam;
  relayed.time = static_cast<DWORD>(::GetMessageTime());
  DWORD pos = ::GetMessagePos();
  // Screen coordinates are signed: on a monitor left of the main one, 0xFFF6 means -10 and not
  // 65526.
  relayed.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
  ::SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

// RDW_UPDATENOW paints before the call returns, so the state flags must be set before Redraw is
// called.
void CHyperLink::Redraw() {
  // The background is the dialog's: erase through the parent so that the
  // text in its new colour is not drawn over the old one.
  HWND parent = ::GetParent(m_hWnd);
  RECT rect = {};
  ::GetWindowRect(m_hWnd, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  ::RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
}

// The first move over the link takes the mouse capture. Moves outside the control then still
// arrive here, and the first one outside the client area ends the hovering.
void CHyperLink::OnMouseMove(LPARAM lParam) {
  if (!m_bOverControl) {
    m_bOverControl = TRUE;
    Redraw();
    ::SetCapture(m_hWnd);
    return;
  }
  RECT client = {};
  ::GetClientRect(m_hWnd, &client);
  // Under capture the pointer may be left of or above the control, so the coordinates must be read
  // as signed.
  POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  if (!::PtInRect(&client, pt)) {
    // Cleared before the capture is released, because the release sends WM_CAPTURECHANGED at once
    // and its handler would otherwise redraw a second time.
    m_bOverControl = FALSE;
    ::ReleaseCapture();
    Redraw();
  }
}

LRESULT CHyperLink::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) RelayToToolTip(msg, wParam, lParam);
  switch (msg) {
    case WM_SETCURSOR:
      if (m_hLinkCursor) {
        ::SetCursor(m_hLinkCursor);
        // Stops here, as the default handling could set another cursor again.
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE: {
      LRESULT result = DefaultProc(msg, wParam, lParam);
      OnMouseMove(lParam);
      return result;
    }
    case WM_CAPTURECHANGED:
      // Capture taken away (a message box, another window): the pointer is
      // no longer known to be over the link.
      if (m_bOverControl && reinterpret_cast<HWND>(lParam) != m_hWnd) {
        m_bOverControl = FALSE;
        Redraw();
      }
      break;
    case WM_DESTROY:
      if (m_hToolTip) {
        ::DestroyWindow(m_hToolTip);
        m_hToolTip = nullptr;
      }
      break;
  }
  return DefaultProc(msg, wParam, lParam);
}

// Frees what the set-up made and resets the flags, but keeps m_strURL: a later Subclass starts
// unvisited with the same address.
void CHyperLink::OnFinalDestroy() {
  m_Font.reset();
  if (m_hLinkCursor) {
    ::DestroyCursor(m_hLinkCursor);
    m_hLinkCursor = nullptr;
  }
  m_bOverControl = FALSE;
  m_bVisited = FALSE;
}

bool CHyperLink::HandleParentMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  if (!m_hWnd) return false;
  if (msg == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == m_hWnd) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, GetTextColour());
    ::SetBkMode(dc, TRANSPARENT);
    // With an empty brush and a transparent text background the dialog shows through. Nothing here
    // wipes out the old text, which is why Redraw erases through the parent.
    result = reinterpret_cast<INT_PTR>(::GetStockObject(NULL_BRUSH));
    return true;
  }
  if (msg == WM_COMMAND && reinterpret_cast<HWND>(lParam) == m_hWnd && HIWORD(wParam) == STN_CLICKED) {
    OpenAddress();
    result = TRUE;
    return true;
  }
  return false;
}

std::wstring CHyperLink::OpenTarget(const std::wstring& address) {
  if (address.find(L'@') != std::wstring::npos) return L"mailto:" + address;
  return address;
}

std::wstring CHyperLink::ShellErrorText(INT_PTR code) {
  switch (code) {
    case 0:
      return L"The operating system is out\nof memory or resources.";
    case SE_ERR_FNF:
      return L"The specified file was not found.";
    case SE_ERR_PNF:
      return L"The specified path was not found.";
    case SE_ERR_ACCESSDENIED:
      return L"The operating system denied\naccess to the specified file.";
    case SE_ERR_OOM:
      return L"There was not enough memory to complete the operation.";
    case ERROR_BAD_FORMAT:
      return L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case SE_ERR_SHARE:
      return L"A sharing violation occurred.";
    case SE_ERR_ASSOCINCOMPLETE:
      return L"The filename association is\nincomplete or invalid.";
    case SE_ERR_DDETIMEOUT:
      return L"The DDE transaction could not\nbe completed because the request timed out.";
    case SE_ERR_DDEFAIL:
      return L"The DDE transaction failed.";
    case SE_ERR_DDEBUSY:
      return L"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case SE_ERR_NOASSOC:
      return L"There is no application associated\nwith the given filename extension.";
    case SE_ERR_DLLNOTFOUND:
      return L"The specified dynamic-link library was not found.";
    default:
      // INT_PTR has 64 bits in a 64-bit build while %d takes an int, hence the cast.
      return text::Format(L"Unknown Error (%d) occurred.", static_cast<int>(code));
  }
}

bool CHyperLink::OpenAddress() {
  std::wstring target = OpenTarget(m_strURL);
  INT_PTR code =
      reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW));
  // ShellExecuteW reports success by a value above 32; a result of 2, for instance, is a missing
  // file. A failed attempt also takes back the visited state of an earlier success.
  m_bVisited = code > 32;
  if (m_bVisited) {
    if (m_hWnd && ::IsWindow(m_hWnd)) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return true;
  }
  ::MessageBeep(MB_ICONEXCLAMATION);
  // The top-level window is the owner, so that the whole dialog is blocked while the box is open,
  // not just the link.
  HWND owner = m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr;
  win32::AppMessageBox(owner, L"Unable to open hyperlink:\n\n" + ShellErrorText(code), MB_OK | MB_ICONEXCLAMATION);
  // Tested again because the message box runs its own message loop, in which the link's window may
  // have gone.
  if (m_hWnd) Redraw();
  return false;
}
