// While a modal loop runs (a message box, a dialog, a menu), the thread's own
// message loop does not, and neither does what it waits for besides messages.
// The program enters each of its modal loops in a CModalLoop's scope, and one
// hook hears when the first begins and the last ends.
#pragma once

namespace win32 {

class CModalLoop {
 public:
  using Hook = void (*)(void* context, bool running);

  CModalLoop();
  ~CModalLoop();
  CModalLoop(const CModalLoop&) = delete;
  CModalLoop& operator=(const CModalLoop&) = delete;

  // True inside the scope of any CModalLoop on this thread.
  static bool Running();
  // One hook per thread, or none (nullptr).
  static void SetHook(Hook hook, void* context);
};

}  // namespace win32
