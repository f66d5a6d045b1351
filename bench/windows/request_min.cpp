// The reference for the CPU of one check: the same request once with WinINet,
// the body read and dropped, nothing parsed. Prints the process's CPU time of
// the exchange (all threads) and the bytes read as one JSON line.
//   bench_request_min.exe <url>
#include <windows.h>
// After windows.h, which it needs.
#include <wininet.h>

#include <cstdio>

namespace {

double ProcessCpuMs() {
  FILETIME created, exited, kernel, user;
  ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const double before = ProcessCpuMs();
  HINTERNET session = ::InternetOpenW(L"DeVovizaBench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!session) return 1;
  HINTERNET request = ::InternetOpenUrlW(session, argv[1], nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_NO_UI, 0);
  unsigned long long bytes = 0;
  if (request) {
    static char buffer[8192];
    DWORD read = 0;
    while (::InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0) bytes += read;
    ::InternetCloseHandle(request);
  }
  ::InternetCloseHandle(session);
  const double cpu = ProcessCpuMs() - before;
  std::printf("{\"cpu_ms\": %.1f, \"bytes\": %llu}\n", cpu, bytes);
  return request ? 0 : 1;
}
