// The watch that turns an event into a posted message: one message once the
// event is set, none after the watch ended, and an end that never waits for
// the event.
#include "win32/event_watch.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kMessage = WM_APP + 41;

// A message-only window of this thread; Wait tells whether kMessage came.
class Receiver {
 public:
  Receiver() { m_hWnd = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr); }
  ~Receiver() { ::DestroyWindow(m_hWnd); }
  HWND Window() const { return m_hWnd; }
  bool Wait(DWORD ms) {
    const ULONGLONG end = ::GetTickCount64() + ms;
    MSG msg;
    for (;;) {
      if (::PeekMessageW(&msg, m_hWnd, kMessage, kMessage, PM_REMOVE)) return true;
      const ULONGLONG now = ::GetTickCount64();
      if (now >= end) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_POSTMESSAGE);
    }
  }

 private:
  HWND m_hWnd = nullptr;
};

TEST(EventWatch, ASetEventPostsOneMessage) {
  win32::UniqueHandle event(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Receiver receiver;
  win32::CEventWatch watch;
  ASSERT_TRUE(watch.Start(event.get(), receiver.Window(), kMessage));
  EXPECT_FALSE(receiver.Wait(200)) << "nothing before the event";
  ::SetEvent(event.get());
  EXPECT_TRUE(receiver.Wait(10000));
  ::SetEvent(event.get());
  EXPECT_FALSE(receiver.Wait(300)) << "the watch ends with its message";
  watch.Stop();
}

TEST(EventWatch, NothingIsPostedAfterTheWatchEnded) {
  win32::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Receiver receiver;
  {
    win32::CEventWatch watch;
    ASSERT_TRUE(watch.Start(event.get(), receiver.Window(), kMessage));
    EXPECT_TRUE(watch.IsWatching());
    watch.Stop();
    EXPECT_FALSE(watch.IsWatching());
    ::SetEvent(event.get());
  }
  EXPECT_FALSE(receiver.Wait(300));
  EXPECT_EQ(::WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0) << "the ended watch took nothing";
}

}  // namespace
