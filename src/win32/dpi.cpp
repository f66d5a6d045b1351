// DPI queries with the system's per-monitor functions where they exist.
#include "win32/dpi.h"

namespace win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
// shcore's GetDpiForMonitor; 0 is MDT_EFFECTIVE_DPI.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

template <typename Fn>
Fn User32Function(const char* name) {
  // The module is already loaded, as this code calls user32 directly, so no reference is taken.
  // The result is null on a system without the named function.
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

GetDpiForMonitorFn MonitorDpiFunction() {
  // Loaded once and kept: the pointer must stay valid.
  static const GetDpiForMonitorFn function = [] {
    HMODULE shcore = ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return function;
}

}  // namespace

// Falls back to 96 when there is no screen DC or it reports no usable value.
UINT SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The system DPI stands in when the function is missing, monitor is null, the call fails or it
// reports 0.
UINT MonitorDpi(HMONITOR monitor) {
  UINT x = 0, y = 0;
  if (GetDpiForMonitorFn function = MonitorDpiFunction();
      function && monitor && SUCCEEDED(function(monitor, 0, &x, &y)) && y > 0) {
    return y;
  }
  return SystemDpi();
}

// Tries the window's own DPI, then that of its monitor, then the system's. A null window goes
// straight to the last.
UINT WindowDpi(HWND window) {
  static const auto function = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (function && window) {
    if (UINT dpi = function(window)) return dpi;
  }
  return window ? MonitorDpi(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY)) : SystemDpi();
}

int SystemMetricForDpi(int index, UINT dpi) {
  static const auto function = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  // Without the per-DPI function, dpi is ignored and the plain metric is returned unscaled.
  if (function && dpi > 0) return function(index, dpi);
  return ::GetSystemMetrics(index);
}

// For WM_DPICHANGED, whose lParam points to the new window rectangle. SetWindowPos wants a size,
// so edges 100 and 500 become a width of 400.
void MoveToSuggestedRect(HWND window, LPARAM lParam) {
  const RECT* rect = reinterpret_cast<const RECT*>(lParam);
  if (!window || !rect) return;
  ::SetWindowPos(window, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace win32
