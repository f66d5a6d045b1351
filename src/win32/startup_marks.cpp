/*
 * Keeps named performance-counter readings in a fixed array and writes them out as milliseconds.
 * StartupMark fills the array until WriteStartupMarks dumps it; marks made after that are dropped.
 * AppendSpanMarks bypasses the array and adds its lines straight to the file, so it has to run
 * after WriteStartupMarks, whose "w" mode would erase them.
 */
#include "win32/startup_marks.h"

#include <windows.h>

#include <cstdio>

#include "build_settings.h"

namespace win32 {
namespace {

struct TMark {
  const char* step;
  LONGLONG counter;
};

constexpr int kMaxMarks = 32;
TMark g_marks[kMaxMarks];
int g_nMarks = 0;
bool g_bWritten = false;

double CounterMs(LONGLONG counter) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  // At 10,000,000 ticks a second, a counter of 25,000,000 gives 2500.0 ms.
  return 1000.0 * static_cast<double>(counter) / static_cast<double>(frequency.QuadPart);
}

FILE* OpenMarksFile(const wchar_t* mode) {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"DEVOVIZA_STARTUP_MARKS", path, MAX_PATH);
  // A value that does not fit returns the size it needs, so MAX_PATH or more means path was not
  // filled.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return _wfopen(path, mode);
}

}  // namespace

void StartupMark(const char* step) {
  if constexpr (!build_settings::kStartupMarks) return;
  if (g_bWritten || g_nMarks == kMaxMarks) return;
  g_marks[g_nMarks++] = {step, MarkNow()};
}

void WriteStartupMarks() {
  if constexpr (!build_settings::kStartupMarks) return;
  if (g_bWritten) return;
  // Set before the file is opened, so a failed open is not tried again.
  g_bWritten = true;
  FILE* file = OpenMarksFile(L"w");
  if (!file) return;
  for (int i = 0; i < g_nMarks; ++i) std::fprintf(file, "%s %.3f\n", g_marks[i].step, CounterMs(g_marks[i].counter));
  std::fclose(file);
}

long long MarkNow() {
  if constexpr (!build_settings::kStartupMarks) return 0;
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return counter.QuadPart;
}

void AppendSpanMarks(const char* what, long long began) {
  if constexpr (!build_settings::kStartupMarks) return;
  // Read before the file is opened, so that the span does not include that work.
  const long long ended = MarkNow();
  FILE* file = OpenMarksFile(L"a");
  if (!file) return;
  std::fprintf(file, "%s_begin %.3f\n%s_end %.3f\n", what, CounterMs(began), what, CounterMs(ended));
  std::fclose(file);
}

}  // namespace win32
