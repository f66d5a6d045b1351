// A stand-in for a copy of the program that never ends: it holds the
// single-instance event named on its command line and ignores it being set.
// event_holder NAME; ends only when killed.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, argv[1]);
  if (!event) return 1;
  for (;;) ::Sleep(INFINITE);
}
