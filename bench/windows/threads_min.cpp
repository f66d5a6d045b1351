// The memory reference for threads: starts the given number of threads that
// only wait (or, with "ended", that end at once, one after another), prints
// "ready" and waits until its standard input ends. The bench reads its
// private memory with 0 and with N threads; the difference over N is what one
// idle thread keeps under Wine, and with "ended" what Wine keeps of threads
// that are gone.
//   bench_threads_min.exe <threads> [ended]
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace {

DWORD WINAPI Idle(LPVOID event) {
  ::WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
  return 0;
}

DWORD WINAPI Quick(LPVOID) { return 0; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int count = argc > 1 ? _wtoi(argv[1]) : 0;
  if (argc > 2 && std::wcscmp(argv[2], L"ended") == 0) {
    for (int i = 0; i < count; ++i) {
      HANDLE thread = ::CreateThread(nullptr, 64 * 1024, Quick, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
      if (!thread) return 1;
      ::WaitForSingleObject(thread, INFINITE);
      ::CloseHandle(thread);
    }
  }
  HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; argc <= 2 && i < count; ++i) {
    // A thread that only waits needs no more stack than this.
    HANDLE thread = ::CreateThread(nullptr, 64 * 1024, Idle, stop, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return 1;
    threads.push_back(thread);
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char line[16];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  ::SetEvent(stop);
  for (HANDLE thread : threads) {
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  }
  ::CloseHandle(stop);
  return 0;
}
