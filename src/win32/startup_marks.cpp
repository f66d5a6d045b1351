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

}  // namespace

void StartupMark(const char* step) {
  if constexpr (!build_settings::kStartupMarks) return;
  if (g_bWritten || g_nMarks == kMaxMarks) return;
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  g_marks[g_nMarks++] = {step, counter.QuadPart};
}

void WriteStartupMarks() {
  if constexpr (!build_settings::kStartupMarks) return;
  if (g_bWritten) return;
  g_bWritten = true;
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableW(L"DEVOVIZA_STARTUP_MARKS", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  FILE* file = _wfopen(path, L"w");
  if (!file) return;
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < g_nMarks; ++i) {
    std::fprintf(file, "%s %.3f\n", g_marks[i].step,
                 1000.0 * static_cast<double>(g_marks[i].counter) / static_cast<double>(frequency.QuadPart));
  }
  std::fclose(file);
}

}  // namespace win32
