/*
 * Counts nested modal scopes per thread and calls that thread's hook, if set, at the outermost
 * entry and exit: depths 0, 1, 2, 1, 0 give two calls.
 */
#include "win32/modal_loop.h"

namespace win32 {

namespace {

thread_local int t_nDepth = 0;
thread_local CModalLoop::Hook t_hook = nullptr;
thread_local void* t_pContext = nullptr;

}  // namespace

CModalLoop::CModalLoop() {
  if (t_nDepth++ == 0 && t_hook) t_hook(t_pContext, true);
}

CModalLoop::~CModalLoop() {
  if (--t_nDepth == 0 && t_hook) t_hook(t_pContext, false);
}

bool CModalLoop::Running() { return t_nDepth > 0; }

void CModalLoop::SetHook(Hook hook, void* context) {
  t_hook = hook;
  t_pContext = context;
}

}  // namespace win32
