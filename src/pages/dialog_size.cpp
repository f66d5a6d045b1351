// Resizable dialogs; see dialog_size.h.
#include "pages/dialog_size.h"

#include <algorithm>

#include "win32/dpi.h"
#include "win32/profile.h"

namespace {
constexpr int kBaseDpi = 96;  // the stored sizes are pixels at this DPI
}  // namespace

// MulDiv works in 64 bits and rounds to the nearest pixel, so a size survives the trip both ways:
// 401 at 144 DPI becomes 602 (601.5 rounded up), and Unscale turns 602 back into 401.
int CDialogSizer::Scale(int value, UINT dpi) { return ::MulDiv(value, static_cast<int>(dpi), kBaseDpi); }
int CDialogSizer::Unscale(int value, UINT dpi) { return ::MulDiv(value, kBaseDpi, static_cast<int>(dpi)); }

// Takes the snapshot that every later Layout starts from, so the window must still have the
// template's size. The section pointer itself is kept, not the text, and so must outlive this
// object. A control that the dialog lacks is skipped.
void CDialogSizer::Attach(HWND dialog, const wchar_t* section, std::initializer_list<TControl> controls) {
  m_hWnd = dialog;
  m_szSection = section;
  m_bRestored = false;
  RECT client{}, window{};
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(m_hWnd, &window);
  // A client rectangle starts at 0,0, so right and bottom are its width and height.
  m_templateClient = {client.right, client.bottom};
  m_minTrack = {window.right - window.left, window.bottom - window.top};
  m_listPlacements.clear();
  for (const TControl& control : controls) {
    HWND hControl = ::GetDlgItem(m_hWnd, control.id);
    if (!hControl) continue;
    // GetWindowRect answers in screen coordinates; mapping the rectangle's two corners as points
    // gives the client coordinates that child windows are positioned by.
    TPlacement placement{control.id, {}, control.anchor};
    ::GetWindowRect(hControl, &placement.rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&placement.rect), 2);
    m_listPlacements.push_back(placement);
  }
  // The grip lies under the controls and leaves them out when it paints: the
  // template's margin is narrower than the grip, and the corner button stays whole.
  const int grip = win32::SystemMetricForDpi(SM_CXVSCROLL, win32::WindowDpi(m_hWnd));
  m_hGrip = ::CreateWindowExW(0, L"SCROLLBAR", nullptr,
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN,
                              client.right - grip, client.bottom - grip, grip, grip, m_hWnd, nullptr, nullptr, nullptr);
  if (m_hGrip) ::SetWindowPos(m_hGrip, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Works from the template's rectangles, not the present ones, so rounding or drift cannot build up
// over many resizes. With a template 400 wide and a client area of 460, dx is 60: a kStretchX
// control at 10 to 300 becomes 10 to 360, a kMoveX one at 310 to 390 becomes 370 to 450.
void CDialogSizer::Layout(int width, int height) {
  const int dx = width - m_templateClient.cx;
  const int dy = height - m_templateClient.cy;
  HDWP positions = ::BeginDeferWindowPos(static_cast<int>(m_listPlacements.size()) + 1);
  for (const TPlacement& placement : m_listPlacements) {
    RECT r = placement.rect;
    if (placement.anchor & kStretchX) r.right += dx;
    if (placement.anchor & kStretchY) r.bottom += dy;
    if (placement.anchor & kMoveX) ::OffsetRect(&r, dx, 0);
    if (placement.anchor & kMoveY) ::OffsetRect(&r, 0, dy);
    // A failed DeferWindowPos returns null and the batch is lost; the null then keeps the
    // remaining controls, the grip and EndDeferWindowPos from using it.
    if (positions) {
      positions = ::DeferWindowPos(positions, ::GetDlgItem(m_hWnd, placement.id), nullptr, r.left, r.top,
                                   r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (m_hGrip && positions) {
    RECT grip{};
    ::GetWindowRect(m_hGrip, &grip);
    const int cx = grip.right - grip.left, cy = grip.bottom - grip.top;
    positions = ::DeferWindowPos(positions, m_hGrip, nullptr, width - cx, height - cy, cx, cy,
                                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  }
  if (positions) ::EndDeferWindowPos(positions);
  // A maximized window has no grip to drag.
  if (m_hGrip) ::ShowWindow(m_hGrip, ::IsZoomed(m_hWnd) ? SW_HIDE : SW_SHOW);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// With no section or no usable stored size the window stays as it is and Restored() stays false.
// SetWindowPos brings WM_SIZE, which moves the controls through Layout, so Attach must have run.
void CDialogSizer::RestoreSize() {
  if (!m_szSection) return;
  const UINT dpi = win32::WindowDpi(m_hWnd);
  const int width = static_cast<int>(win32::GetProfileInt(m_szSection, L"Width", 0));
  const int height = static_cast<int>(win32::GetProfileInt(m_szSection, L"Height", 0));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (width <= 0 || height <= 0 ||
      !::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  const int areaX = area.right - area.left, areaY = area.bottom - area.top;
  const int minX = m_minTrack.x, minY = m_minTrack.y;
  // The upper bound is never below the lower one, as std::clamp requires: a minimum of 600 on a
  // work area of 500 gives 600 for both, and the template's size wins.
  const int cx = std::clamp(Scale(width, dpi), minX, std::max(minX, areaX));
  const int cy = std::clamp(Scale(height, dpi), minY, std::max(minY, areaY));
  ::SetWindowPos(m_hWnd, nullptr, area.left + std::max(0, areaX - cx) / 2, area.top + std::max(0, areaY - cy) / 2, cx,
                 cy, SWP_NOZORDER | SWP_NOACTIVATE);
  m_bRestored = true;
}

// Grows around the window's own middle: a window from 100 to 700 with dx 80 gets cx 680 and x (800
// - 680) / 2 = 60, 40 more on each side.
void CDialogSizer::Widen(int dx) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  RECT window{};
  if (dx <= 0 || !::GetWindowRect(m_hWnd, &window) ||
      !::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return;
  }
  const RECT& area = monitor.rcWork;
  const int areaX = area.right - area.left;
  // The outer max keeps a window already wider than the work area from shrinking.
  const int cx = std::max(static_cast<int>(window.right - window.left),
                          std::min(static_cast<int>(window.right - window.left) + dx, areaX));
  const int x = std::max(static_cast<int>(area.left), static_cast<int>(window.left + window.right - cx) / 2);
  ::SetWindowPos(m_hWnd, nullptr, x, window.top, cx, window.bottom - window.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// rcNormalPosition is the size the window has when neither maximized nor minimized, so closing it
// maximized does not store the screen's size.
void CDialogSizer::SaveSize() const {
  if (!m_szSection || !m_hWnd) return;
  const UINT dpi = win32::WindowDpi(m_hWnd);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!::GetWindowPlacement(m_hWnd, &placement)) return;
  const RECT& r = placement.rcNormalPosition;
  win32::WriteProfileInt(m_szSection, L"Width", Unscale(r.right - r.left, dpi));
  win32::WriteProfileInt(m_szSection, L"Height", Unscale(r.bottom - r.top, dpi));
}

bool CDialogSizer::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (!m_hWnd) return false;
      if (wParam != SIZE_MINIMIZED) Layout(LOWORD(lParam), HIWORD(lParam));
      return true;
    case WM_GETMINMAXINFO:
      // Windows sends this message while the window is being created, before Attach; m_minTrack is
      // still zero then and sets no limit.
      if (m_minTrack.x <= 0) return false;
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = m_minTrack;
      return true;
  }
  return false;
}
