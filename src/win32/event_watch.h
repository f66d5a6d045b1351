// Posts a message to a window once an event is set, from a thread of its own
// that does nothing else. The system's thread pool would do the same with two
// threads (a waiter and a worker), and under Wine every thread keeps about a
// megabyte resident for its whole life.
#pragma once

#include <windows.h>

#include "win32/handles.h"

namespace win32 {

class CEventWatch {
 public:
  CEventWatch() = default;
  CEventWatch(const CEventWatch&) = delete;
  CEventWatch& operator=(const CEventWatch&) = delete;
  ~CEventWatch() { Stop(); }

  // Once event is set, message is posted to target and the watch ends. False
  // when no thread could be had: the caller then looks at the event itself.
  bool Start(HANDLE event, HWND target, UINT message);
  // Ends the watch (nothing is posted after it returns) and its thread.
  void Stop();
  bool IsWatching() const { return static_cast<bool>(m_hThread); }

 private:
  static DWORD WINAPI ThreadProc(LPVOID param);

  UniqueHandle m_hThread;
  UniqueHandle m_hStop;
  HANDLE m_hEvent = nullptr;
  HWND m_hTarget = nullptr;
  UINT m_nMessage = 0;
};

}  // namespace win32
