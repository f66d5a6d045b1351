// The DPI of monitors and windows, and system metrics at a given DPI. The
// per-monitor functions exist from Windows 8.1 and 10 on: they are looked up
// at run time, and older systems get the one system DPI instead.
#pragma once

#include <windows.h>

namespace win32 {

// The DPI every window of the program has on older systems (the screen's
// logical pixels per inch).
UINT SystemDpi();

// The effective DPI of the monitor.
UINT MonitorDpi(HMONITOR monitor);

// The DPI of the window (of any process), or of its monitor.
UINT WindowDpi(HWND window);

// GetSystemMetrics for a screen of dpi, e.g. the small icon's size there.
int SystemMetricForDpi(int index, UINT dpi);

// WM_DPICHANGED of a top-level window: takes the rectangle the system
// suggests (lParam), which keeps the window where it was on the new monitor.
void MoveToSuggestedRect(HWND window, LPARAM lParam);

}  // namespace win32
