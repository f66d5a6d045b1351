// Test helper: bounded waits. WaitUntil only polls (for threads whose queue a
// test reads itself); PumpUntil also handles this thread's messages, for
// windows that live on the test's thread.
#pragma once

#include <windows.h>

#include <chrono>

namespace testutil {

// Handles the messages queued for this thread, after waiting up to waitMs for
// the first one to arrive.
void PumpMessages(DWORD waitMs = 0);

// Polls pred every 20 ms until it holds or timeoutMs pass; returns pred().
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    ::Sleep(20);
  }
  return true;
}

// Handles this thread's messages until pred holds or timeoutMs pass; returns pred().
template <typename Pred>
bool PumpUntil(Pred pred, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    PumpMessages(10);
  }
  return true;
}

}  // namespace testutil
