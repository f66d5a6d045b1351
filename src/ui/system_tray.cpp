// The notification-area icon on its own hidden window, its menu and
// animation, and moving the sheet into the tray and back; owns the one
// parking window.
#include "ui/system_tray.h"

#include <windowsx.h>

#include <algorithm>

#include "res/resource.h"
#include "win32/dpi.h"
#include "win32/handles.h"
#include "win32/modal_loop.h"
#include "win32/resources.h"

namespace {

const UINT g_uTaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");

constexpr wchar_t kTrayClass[] = L"DeVovizaTrayWnd";
constexpr wchar_t kParkingClass[] = L"DeVovizaParkingWnd";

bool MinimizeAnimated() {
  ANIMATIONINFO info = {sizeof(info)};
  return ::SystemParametersInfoW(SPI_GETANIMATION, sizeof(info), &info, 0) && info.iMinAnimate != 0;
}

// The one parking window of the program: never shown, created on first use
// and destroyed with the program's static objects.
win32::CWnd g_parking;
HWND g_parkedFocus = nullptr;  // the sheet's focus while it is parked

HWND ParkingWindow() {
  if (!g_parking.GetSafeHwnd()) {
    g_parking.Create(kParkingClass, L"", WS_POPUP, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                     nullptr);
  }
  return g_parking.GetSafeHwnd();
}

// Copies text into a field of the shell's record: as much as fits before the
// terminating zero, never half of a surrogate pair, the rest zero.
template <size_t N>
void CopyField(wchar_t (&field)[N], const std::wstring& text) {
  size_t length = std::min(text.size(), N - 1);
  if (length > 0 && length < text.size() && IS_HIGH_SURROGATE(text[length - 1])) --length;
  std::fill(std::begin(field), std::end(field), L'\0');
  std::copy_n(text.data(), length, field);
}

struct TTrayAreaSearch {
  RECT m_rcArea;
};

BOOL CALLBACK FindTrayArea(HWND hWnd, LPARAM lParam) {
  auto* search = reinterpret_cast<TTrayAreaSearch*>(lParam);
  wchar_t name[256] = {};
  ::GetClassNameW(hWnd, name, 255);
  if (wcscmp(name, L"TrayNotifyWnd") == 0) {
    ::GetWindowRect(hWnd, &search->m_rcArea);
    return TRUE;
  }
  if (wcscmp(name, L"TrayClockWClass") == 0) {
    RECT clock = {};
    ::GetWindowRect(hWnd, &clock);
    if (clock.bottom < search->m_rcArea.bottom - 5) {
      search->m_rcArea.top = clock.bottom;  // clock at the top of a vertical area
    } else {
      search->m_rcArea.right = clock.left;  // clock at the right
    }
    return FALSE;
  }
  return TRUE;
}

}  // namespace

UINT TaskbarCreatedMessage() { return g_uTaskbarCreated; }

CSystemTray::CSystemTray() { ZeroMemory(&m_nid, sizeof(m_nid)); }

CSystemTray::~CSystemTray() {
  DeleteTrayIcon();
  if (m_nAnimationTimer && m_hWnd) ::KillTimer(m_hWnd, m_nAnimationTimer);
  DestroyWindow();
}

bool CSystemTray::AddTrayIcon(const std::wstring& tip, HICON icon) {
  if (!m_hWnd && !Create(kTrayClass, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr)) return false;

  ZeroMemory(&m_nid, sizeof(m_nid));
  m_nid.cbSize = sizeof(m_nid);
  m_nid.hWnd = m_hWnd;
  m_nid.uID = kIconId;
  m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  m_nid.uCallbackMessage = kCallbackMessage;
  m_nid.hIcon = icon;
  CopyField(m_nid.szTip, tip);
  m_bHidden = false;
  m_nCreationFlags = m_nid.uFlags;

  // Refused, the icon is still wanted: Restore adds it when the shell is back.
  m_bRemoved = false;
  m_nIconSize = AskIconSize();
  m_bHidden = !Notify(NIM_ADD);
  return !m_bHidden;
}

void CSystemTray::DeleteTrayIcon() {
  if (m_bRemoved) return;
  m_nid.uFlags = 0;
  if (!m_bHidden) Notify(NIM_DELETE);
  m_bHidden = true;
  m_bRemoved = true;
}

void CSystemTray::SetTrayTip(const std::wstring& tip) {
  m_nid.uFlags = NIF_TIP;
  CopyField(m_nid.szTip, tip);
  if (!m_bHidden) Notify(NIM_MODIFY);
}

bool CSystemTray::ShowBalloon(const std::wstring& title, const std::wstring& text, HICON largeIcon) {
  static_assert(sizeof(m_nid.szInfoTitle) / sizeof(wchar_t) == kMaxBalloonTitleLength);
  static_assert(sizeof(m_nid.szInfo) / sizeof(wchar_t) == kMaxBalloonTextLength);
  m_nid.uFlags = NIF_INFO;
  CopyField(m_nid.szInfoTitle, title);
  CopyField(m_nid.szInfo, text);
  // The program plays its own sound by its own rule.
  m_nid.dwInfoFlags = (largeIcon ? NIIF_USER | NIIF_LARGE_ICON : NIIF_INFO) | NIIF_NOSOUND;
  m_nid.hBalloonIcon = largeIcon;
  return !m_bHidden && Notify(NIM_MODIFY);
}

void CSystemTray::SetTrayIcon(HICON icon) {
  if (m_nAnimationTimer) {
    m_hSavedIcon = icon;
    return;
  }
  m_nid.uFlags = NIF_ICON;
  m_nid.hIcon = icon;
  if (!m_bHidden) Notify(NIM_MODIFY);
}

void CSystemTray::SetDefaultMenuItem(UINT item, bool byPosition) {
  m_nDefaultMenuItem = item;
  m_bDefaultByPosition = byPosition;
}

int CSystemTray::ShellIconSize() {
  HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
  const UINT dpi = taskbar ? win32::WindowDpi(taskbar) : win32::SystemDpi();
  return win32::SystemMetricForDpi(SM_CXSMICON, dpi);
}

void CSystemTray::CheckIconSize() {
  const int size = AskIconSize();
  if (m_nIconSize == 0) m_nIconSize = size;
  if (size == m_nIconSize) return;
  m_nIconSize = size;
  if (m_onIconSizeChanged) m_onIconSizeChanged();
}

bool CSystemTray::LoadAnimationFrames(UINT firstId, UINT lastId, int size) {
  m_frames.clear();
  try {
    for (UINT id = firstId; id <= lastId; ++id) {
      // Shared icons: the system frees them, and a missing one stays an empty frame.
      m_frames.push_back(static_cast<HICON>(
          ::LoadImageW(win32::ResourceInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_SHARED)));
    }
  } catch (const std::bad_alloc&) {
    m_frames.clear();
    return false;
  }
  return true;
}

void CSystemTray::StartIconAnimation(UINT delayMs, int durationSeconds) {
  if (m_frames.empty() || !m_hWnd) return;
  StopIconAnimation();
  m_nCurrentFrame = 0;
  m_nAnimationStart = ::GetTickCount64();
  m_nAnimationDuration = durationSeconds;
  m_hSavedIcon = m_nid.hIcon;
  m_nAnimationTimer = ::SetTimer(m_hWnd, kAnimationTimer, delayMs, nullptr);
}

void CSystemTray::StopIconAnimation() {
  if (m_nAnimationTimer) {
    ::KillTimer(m_hWnd, m_nAnimationTimer);
    m_nAnimationTimer = 0;
  }
  if (m_hSavedIcon) {
    m_nid.uFlags = NIF_ICON;
    m_nid.hIcon = m_hSavedIcon;
    if (!m_bHidden) Notify(NIM_MODIFY);
  }
  m_hSavedIcon = nullptr;
}

void CSystemTray::OnAnimationTimer() {
  if (m_nAnimationDuration != 0) {
    ULONGLONG elapsedSeconds = (::GetTickCount64() - m_nAnimationStart + 500) / 1000;
    if (elapsedSeconds > static_cast<ULONGLONG>(m_nAnimationDuration)) {
      StopIconAnimation();
      return;
    }
  }
  if (m_frames.empty()) return;
  m_nCurrentFrame = (m_nCurrentFrame + 1) % m_frames.size();
  m_nid.uFlags = NIF_ICON;
  m_nid.hIcon = m_frames[m_nCurrentFrame];
  if (!m_bHidden) Notify(NIM_MODIFY);
}

LRESULT CSystemTray::OnTrayCallback(WPARAM wParam, LPARAM lParam) {
  if (wParam != kIconId) return 0;
  // The icon is added without NIM_SETVERSION: the event is the low word.
  if (LOWORD(lParam) == NIN_BALLOONUSERCLICK) {
    if (m_onBalloonClick) m_onBalloonClick();
    return 1;
  }
  HWND target = win32::GetMainWindow();
  if (!target) return 0;
  switch (LOWORD(lParam)) {
    case WM_RBUTTONUP: {
      win32::UniqueMenu menu(::LoadMenuW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDR_TRAYMENU)));
      HMENU popup = menu ? ::GetSubMenu(menu.get(), 0) : nullptr;
      if (!popup) return 0;
      ::SetMenuDefaultItem(popup, m_nDefaultMenuItem, m_bDefaultByPosition ? TRUE : FALSE);
      POINT pt = {};
      ::GetCursorPos(&pt);
      // Without the foreground the menu would not close on a click elsewhere.
      ::SetForegroundWindow(target);
      win32::CModalLoop modal;
      ::TrackPopupMenu(popup, TPM_LEFTBUTTON, pt.x, pt.y, 0, target, nullptr);
      ::PostMessageW(target, WM_NULL, 0, 0);
      return 1;
    }
    case WM_LBUTTONUP: {
      UINT item = m_nDefaultMenuItem;
      if (m_bDefaultByPosition) {
        win32::UniqueMenu menu(::LoadMenuW(win32::ResourceInstance(), MAKEINTRESOURCEW(IDR_TRAYMENU)));
        HMENU popup = menu ? ::GetSubMenu(menu.get(), 0) : nullptr;
        if (!popup) return 0;
        item = ::GetMenuItemID(popup, static_cast<int>(m_nDefaultMenuItem));
      }
      ::SetForegroundWindow(target);
      ::PostMessageW(target, WM_COMMAND, item, 0);
      return 1;
    }
    default:
      return 1;
  }
}

// A shell that starts again may do so at another DPI.
void CSystemTray::OnTaskbarCreated() {
  CheckIconSize();
  Restore();
}

void CSystemTray::OnWorkAreaChanged() { Restore(); }

void CSystemTray::Restore() {
  if (m_bRemoved || !m_hWnd) return;
  const bool wasShown = !m_bHidden;
  // The icon may still be there, and the shell refuses to add it twice:
  // refresh it first and add it only when it is gone.
  m_nid.uFlags = m_nCreationFlags;
  m_bHidden = !Notify(NIM_MODIFY) && !Notify(NIM_ADD);
  if (wasShown != !m_bHidden && m_onIconShown) m_onIconShown(!m_bHidden);
}

bool CSystemTray::Notify(DWORD message) { return ::Shell_NotifyIconW(message, &m_nid) != FALSE; }

LRESULT CSystemTray::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCallbackMessage) return OnTrayCallback(wParam, lParam);
  if (msg == g_uTaskbarCreated && g_uTaskbarCreated != 0) {
    OnTaskbarCreated();
    return 0;
  }
  switch (msg) {
    case WM_TIMER:
      if (wParam == m_nAnimationTimer && m_nAnimationTimer != 0) OnAnimationTimer();
      return 0;
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE:
      CheckIconSize();
      break;
    case WM_SETTINGCHANGE: {
      LRESULT result = DefaultProc(msg, wParam, lParam);
      CheckIconSize();
      if (wParam == SPI_SETWORKAREA) OnWorkAreaChanged();
      return result;
    }
  }
  return DefaultProc(msg, wParam, lParam);
}

void CSystemTray::GetTrayAreaRect(RECT* rect) {
  if (HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr)) {
    TTrayAreaSearch search = {};
    ::GetWindowRect(taskbar, &search.m_rcArea);
    ::EnumChildWindows(taskbar, FindTrayArea, reinterpret_cast<LPARAM>(&search));
    *rect = search.m_rcArea;
    return;
  }
  APPBARDATA abd = {sizeof(abd)};
  if (::SHAppBarMessage(ABM_GETTASKBARPOS, &abd)) {
    const RECT& rc = abd.rc;
    if (abd.uEdge == ABE_LEFT || abd.uEdge == ABE_RIGHT) {
      *rect = RECT{rc.left, rc.bottom - 100, rc.right, rc.bottom - 16};
    } else {
      *rect = RECT{rc.right - 100, rc.top, rc.right - 16, rc.bottom};
    }
    return;
  }
  RECT work = {};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  work.left = work.right - 150;
  work.top = work.bottom - 30;
  *rect = work;
}

void CSystemTray::HideSheetToTray(HWND hWnd) {
  if (MinimizeAnimated()) {
    RECT from = {}, to = {};
    ::GetWindowRect(hWnd, &from);
    GetTrayAreaRect(&to);
    ::DrawAnimatedRects(hWnd, IDANI_CAPTION, &from, &to);
  }
  ParkFocus(hWnd);
  // Parented by a window that is never shown, the sheet is off screen and
  // has no taskbar button.
  HWND parking = ParkingWindow();
  if (parking) ::SetParent(hWnd, parking);
  ::ShowWindow(hWnd, SW_HIDE);
  // With another program in front, the activation that leaves the sheet can
  // land on the hidden parking window, and the keyboard focus with it.
  if (parking && ::GetFocus() == parking) ::SetFocus(nullptr);
}

// A hidden edit box that keeps the focus keeps its caret blinking, which
// wakes the thread twice a second for nothing.
void CSystemTray::ParkFocus(HWND hWnd) {
  HWND focus = ::GetFocus();
  if (focus && (focus == hWnd || ::IsChild(hWnd, focus))) {
    g_parkedFocus = focus;
    ::SetFocus(nullptr);
  }
}

void CSystemTray::ShowSheetFromTray(HWND hWnd) {
  if (MinimizeAnimated()) {
    RECT from = {}, to = {};
    ::GetWindowRect(hWnd, &to);
    GetTrayAreaRect(&from);
    ::SetParent(hWnd, nullptr);
    ::DrawAnimatedRects(hWnd, IDANI_CAPTION, &from, &to);
  } else {
    ::SetParent(hWnd, nullptr);
  }
  ::ShowWindow(hWnd, SW_SHOW);
  ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
  if (HWND parking = g_parking.GetSafeHwnd()) ::SetActiveWindow(parking);
  ::SetActiveWindow(hWnd);
  ::SetForegroundWindow(hWnd);
  if (g_parkedFocus && ::IsChild(hWnd, g_parkedFocus)) ::SetFocus(g_parkedFocus);
  g_parkedFocus = nullptr;
}
