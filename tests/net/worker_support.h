// What the worker tests share: a window that collects the workers' messages
// on the test's thread (the simulator's client is common/sim_control.h).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/polling_worker.h"
#include "net/version_check.h"

namespace workers_test {

// A hidden message-only window; its messages are collected, not dispatched.
// WM_SUMMARY_RESULT and WM_CHECK_FAILED records are taken over (and freed) as the sheet would.
class MessageSink {
 public:
  struct Received {
    UINT m_nMessage;
    ULONGLONG m_nAtMs;  // GetTickCount64 when it was taken from the queue
    std::unique_ptr<TSummaryAnswer> m_pAnswer;
    std::unique_ptr<TCheckFailure> m_pFailure;
    std::unique_ptr<TNewVersion> m_pNewVersion;
    WPARAM m_nWParam = 0;
  };

  MessageSink();
  ~MessageSink();
  MessageSink(const MessageSink&) = delete;
  MessageSink& operator=(const MessageSink&) = delete;

  HWND Window() const { return m_hWnd; }
  // Collects until a message of this kind has arrived (true) or the time is up.
  bool WaitFor(UINT message, DWORD timeoutMs);
  // Collects everything that arrives within the time.
  void PumpFor(DWORD ms);
  // Names of the collected messages in order, e.g. "BEGIN SUMMARY END"; the
  // network's state, which every check with an account to ask posts, is left
  // out (Last(WM_NETWORK_STATE) has it).
  std::string Sequence() const;
  const Received* Last(UINT message) const;
  void Clear() {
    m_received.clear();
    m_nSeen = 0;
  }

  std::vector<Received> m_received;
  // Hears every message taken from the queue, after it was collected: the
  // schedule's timer and WM_CHECK_END are the sheet's to hand on.
  std::function<void(const MSG&)> m_onMessage;

 private:
  void Drain();
  size_t m_nSeen = 0;
  HWND m_hWnd = nullptr;
};

}  // namespace workers_test
