// Window timers that the system may fire a little late, so that it can serve
// several programs' timers with one wake of the processor. Windows 7 has no
// such timers: there an ordinary timer is set.
#pragma once

#include <windows.h>

namespace win32 {

// SetTimer's result; toleranceMs how late the timer may fire.
UINT_PTR SetCoalescingTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, ULONG toleranceMs);

// A tenth of the wait, at most a second: late enough to share a wake, never
// late enough to be seen.
inline ULONG ToleranceFor(UINT elapseMs) { return elapseMs / 10 < 1000 ? elapseMs / 10 : 1000; }

}  // namespace win32
