/*
 * Runs one thread per watch that sleeps on two handles, the stop event and the watched one. Start
 * fills the fields the thread reads before creating it; Stop signals, waits for the thread and
 * only then closes both handles.
 */
#include "win32/event_watch.h"

namespace win32 {

namespace {
// The thread only waits and posts: a small stack is plenty.
constexpr SIZE_T kStackBytes = 64 * 1024;
}  // namespace

bool CEventWatch::Start(HANDLE event, HWND target, UINT message) {
  Stop();
  m_hStop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!m_hStop) return false;
  m_hEvent = event;
  m_hTarget = target;
  m_nMessage = message;
  m_hThread.reset(::CreateThread(nullptr, kStackBytes, &ThreadProc, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!m_hThread) m_hStop.reset();
  return IsWatching();
}

void CEventWatch::Stop() {
  if (!m_hThread) return;
  ::SetEvent(m_hStop.get());
  ::WaitForSingleObject(m_hThread.get(), INFINITE);
  m_hThread.reset();
  m_hStop.reset();
}

DWORD WINAPI CEventWatch::ThreadProc(LPVOID param) {
  auto* watch = static_cast<CEventWatch*>(param);
  // The stop event comes first: with both set, the wait reports the lower index and nothing is
  // posted.
  const HANDLE handles[] = {watch->m_hStop.get(), watch->m_hEvent};
  if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    ::PostMessageW(watch->m_hTarget, watch->m_nMessage, 0, 0);
  }
  return 0;
}

}  // namespace win32
