// Coalescing window timers where the system has them.
#include "win32/timers.h"

namespace win32 {

UINT_PTR SetCoalescingTimer(HWND hWnd, UINT_PTR id, UINT elapseMs, ULONG toleranceMs) {
  using SetCoalescable = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC, ULONG);
  // Looked up at run time, on the first call only: a static import would keep the program from
  // loading on a system without the function.
  static const auto setCoalescable = reinterpret_cast<SetCoalescable>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SetCoalescableTimer")));
  // Without a callback the timer arrives as WM_TIMER.
  if (setCoalescable) return setCoalescable(hWnd, id, elapseMs, nullptr, toleranceMs);
  return ::SetTimer(hWnd, id, elapseMs, nullptr);
}

}  // namespace win32
