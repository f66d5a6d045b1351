// The reference for the CPU of one check: the same request with WinINet, the
// body read and dropped, nothing parsed, each time with its own session as the
// program's request client does. Prints the process's CPU time (all threads)
// per request, averaged over the repetitions (the clock counts in 10 ms steps
// under Wine), and the bytes of one answer as one JSON line.
//   bench_request_min.exe <url> [repetitions, default 20]
#include <windows.h>
// After windows.h, which it needs.
#include <wininet.h>

#include <cstdio>
#include <cwchar>

#include "cpu_time.h"

// One whole exchange; the bytes of the answer, or -1 when it failed.
long long RequestOnce(const wchar_t* url) {
  HINTERNET session = ::InternetOpenW(L"DeVovizaBench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return -1;
  HINTERNET request = ::InternetOpenUrlW(session, url, nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_NO_UI, 0);
  long long bytes = request ? 0 : -1;
  if (request) {
    static char buffer[8192];
    DWORD read = 0;
    while (::InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0) bytes += read;
    ::InternetCloseHandle(request);
  }
  ::InternetCloseHandle(session);
  return bytes;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const int repetitions = argc > 2 ? _wtoi(argv[2]) : 20;
  if (repetitions < 1) return 2;
  RequestOnce(argv[1]);  // loads WinINet's libraries, as the program has by its first check
  const double before = ProcessCpuMs();
  long long bytes = 0;
  for (int i = 0; i < repetitions; ++i) {
    bytes = RequestOnce(argv[1]);
    if (bytes < 0) return 1;
  }
  const double cpu = (ProcessCpuMs() - before) / repetitions;
  std::printf("{\"cpu_ms\": %.2f, \"bytes\": %lld}\n", cpu, bytes);
  return 0;
}
