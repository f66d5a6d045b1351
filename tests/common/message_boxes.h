// Test helper: every message box this process opens, on any thread, is
// recorded (caption and text) and answered (IDOK unless told otherwise)
// while a catcher lives, so that a box can neither hang a test nor go
// unnoticed.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

struct CaughtBox {
  std::wstring caption;
  std::wstring text;
};

class MessageBoxCatcher {
 public:
  MessageBoxCatcher();
  ~MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;

  // The boxes caught so far, oldest first. A box is recorded before it is
  // answered, so a call that showed one finds it here when it returns.
  std::vector<CaughtBox> Boxes() const;
  void Clear();
  // The button the next boxes are answered with (IDYES, IDNO, ...).
  void Answer(int id) { m_nAnswer = id; }
  // Waits until at least count boxes were caught and have closed (for boxes
  // of other threads); false when the time ran out.
  bool WaitFor(size_t count, int timeoutMs) const;

 private:
  void Run();
  void Catch(HWND box);

  std::atomic<bool> m_bStop{false};
  std::atomic<size_t> m_nClosed{0};
  std::atomic<int> m_nAnswer{IDOK};
  mutable std::mutex m_mutex;
  std::vector<CaughtBox> m_boxes;
  std::thread m_thread;
};

}  // namespace testutil
