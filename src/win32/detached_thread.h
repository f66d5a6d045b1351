// A job run on a thread of its own that nobody joins, and the signal that
// tells a waiting caller it is done. Plain Win32 threads and events: under
// load, std::thread with its condition variable now and then left the caller
// waiting out its whole time-out with the job's thread gone and nothing done.
#pragma once

#include <windows.h>

#include <functional>

#include "win32/handles.h"

namespace win32 {

// Starts job on a new thread that ends by itself. False, and job not run,
// when no thread could be had. job must not throw.
bool StartDetached(std::function<void()> job);

// Set once by the job's thread, waited for by another with a time-out.
class CDoneSignal {
 public:
  CDoneSignal() : m_hEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  bool IsValid() const { return static_cast<bool>(m_hEvent); }
  void Set() { ::SetEvent(m_hEvent.get()); }
  // True when set within ms; what the job wrote before Set() is then visible.
  bool WaitFor(DWORD ms) const { return ::WaitForSingleObject(m_hEvent.get(), ms) == WAIT_OBJECT_0; }

 private:
  UniqueHandle m_hEvent;
};

}  // namespace win32
