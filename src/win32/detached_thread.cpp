/*
 * Runs a job on its own thread by moving it to the heap and passing the pointer as the thread's
 * parameter. The new thread deletes the job after running it; if no thread starts, the caller's
 * side does.
 */
#include "win32/detached_thread.h"

#include <process.h>

#include <memory>
#include <new>
#include <utility>

namespace win32 {

namespace {

unsigned __stdcall DetachedThreadProc(void* param) {
  const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(param));
  (*job)();
  return 0;
}

}  // namespace

bool StartDetached(std::function<void()> job) {
  auto* owned = new (std::nothrow) std::function<void()>(std::move(job));
  if (!owned) return false;
  const uintptr_t thread = ::_beginthreadex(nullptr, 0, &DetachedThreadProc, owned, 0, nullptr);
  if (thread == 0) {
    delete owned;
    return false;
  }
  ::CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

}  // namespace win32
