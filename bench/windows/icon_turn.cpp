// The least a check's turning tray icon can cost: one icon in the
// notification area whose image changes every 200 ms for the 3 seconds a check
// lasts at least (four small frames in turn, as the program's), then goes back.
// Prints the process's CPU time (all threads) per turn, averaged over the
// repetitions, as one JSON line.
//   bench_icon_turn.exe [repetitions, default 5]
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "cpu_time.h"

namespace {

constexpr wchar_t kClass[] = L"DeVovizaBenchIconTurn";
constexpr UINT kFrameMs = 200;
constexpr ULONGLONG kTurnMs = 3000;

// One turn of the icon driven by a timer, as the program's is.
void Turn(NOTIFYICONDATAW& nid, HICON const* frames, int count, HICON rest) {
  const ULONGLONG end = ::GetTickCount64() + kTurnMs;
  const UINT_PTR timer = ::SetTimer(nid.hWnd, 1, kFrameMs, nullptr);
  int frame = 0;
  MSG msg;
  while (::GetTickCount64() < end && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nid.hWnd) {
      frame = (frame + 1) % count;
      nid.uFlags = NIF_ICON;
      nid.hIcon = frames[frame];
      ::Shell_NotifyIconW(NIM_MODIFY, &nid);
      continue;
    }
    ::DispatchMessageW(&msg);
  }
  ::KillTimer(nid.hWnd, timer);
  nid.uFlags = NIF_ICON;
  nid.hIcon = rest;
  ::Shell_NotifyIconW(NIM_MODIFY, &nid);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int repetitions = argc > 1 ? _wtoi(argv[1]) : 5;
  if (repetitions < 1) return 2;
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  if (!::RegisterClassExW(&wc)) return 1;
  HWND hWnd =
      ::CreateWindowExW(0, kClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, instance, nullptr);
  if (!hWnd) return 1;

  const int size = ::GetSystemMetrics(SM_CXSMICON);
  HICON frames[4];
  const LPCWSTR ids[4] = {IDI_APPLICATION, IDI_INFORMATION, IDI_WARNING, IDI_QUESTION};
  for (int i = 0; i < 4; ++i) {
    frames[i] = static_cast<HICON>(::LoadImageW(nullptr, ids[i], IMAGE_ICON, size, size, LR_SHARED));
  }
  NOTIFYICONDATAW nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = hWnd;
  nid.uID = 1;
  nid.uFlags = NIF_ICON | NIF_TIP;
  nid.hIcon = frames[0];
  lstrcpynW(nid.szTip, L"icon turn bench", ARRAYSIZE(nid.szTip));
  if (!::Shell_NotifyIconW(NIM_ADD, &nid)) return 1;

  Turn(nid, frames, 4, frames[0]);  // a first turn as the program has had by its first check
  const double before = ProcessCpuMs();
  for (int i = 0; i < repetitions; ++i) Turn(nid, frames, 4, frames[0]);
  const double cpu = (ProcessCpuMs() - before) / repetitions;

  nid.uFlags = 0;
  ::Shell_NotifyIconW(NIM_DELETE, &nid);
  ::DestroyWindow(hWnd);
  std::printf("{\"cpu_ms\": %.2f, \"frames\": %llu}\n", cpu, kTurnMs / kFrameMs);
  return 0;
}
