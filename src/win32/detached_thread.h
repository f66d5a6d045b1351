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
  // Waits up to ms for Set(), or for other (may be null) to be set; when both
  // are, the job's end wins. After kDone what the job wrote before Set() is visible.
  enum class Wait { kDone, kOther, kTimedOut };
  Wait WaitFor(DWORD ms, HANDLE other) const {
    const HANDLE handles[2] = {m_hEvent.get(), other};
    switch (::WaitForMultipleObjects(other ? 2 : 1, handles, FALSE, ms)) {
      case WAIT_OBJECT_0:
        return Wait::kDone;
      case WAIT_OBJECT_0 + 1:
        return Wait::kOther;
      default:
        return Wait::kTimedOut;
    }
  }

 private:
  UniqueHandle m_hEvent;
};

}  // namespace win32
