// The benchmark's control program inside Wine.
//   bench_ctl startup RUNS PROGRAM.exe MINIMAL.exe [DLLS.exe]
//       starts each program RUNS times, alternating, and prints the
//       milliseconds from CreateProcess to "icon added and window hidden" as
//       JSON; the first start of each is a warm-up and not counted. A
//       reference program is ready when its window's title is "ready". Built
//       with DEVOVIZA_STARTUP_MARKS, each program also reports when each of
//       its start's steps ended ("program_steps", "minimal_steps",
//       "dlls_steps": milliseconds after CreateProcess, a list per step).
//   bench_ctl resources NAME.exe
//       private bytes, working set, handles and GDI/USER objects of the
//       running process of that name, as JSON. Wine answers 0 for the handle
//       count and the GDI/USER objects, so two counts it keeps come too:
//       "system_handles", the process's entries in the system's handle list,
//       and "gdi_table", the used entries of its GDI handle table (-1 when
//       unreadable).
//   bench_ctl shell
//       waits up to a minute for the virtual desktop's taskbar.
//   bench_ctl stop
//       asks both programs to end (the program's named event, a reference
//       program's WM_CLOSE to its windows) and waits for them.
//   bench_ctl command NAME.exe ID
//       posts the menu command ID to the running program's sheet, as its
//       tray menu does.
//   bench_ctl post NAME.exe MSG WPARAM LPARAM
//       posts MSG to every top-level and message-only window of the running
//       program, as the system delivers its power events; prints how many.
#include <windows.h>
// After windows.h, which they need.
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/gdi_objects.h"

namespace {

constexpr wchar_t kInstanceEvent[] = L"Local\\VeltaroNotifier";
constexpr wchar_t kParkingClass[] = L"DeVovizaParkingWnd";
constexpr DWORD kReadyTimeoutMs = 60000;

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct TFind {
  DWORD pid;
  bool program;  // the program: its sheet parked in the tray; else the minimal program
  bool ready = false;
};

BOOL CALLBACK CheckWindow(HWND hWnd, LPARAM param) {
  auto* find = reinterpret_cast<TFind*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  if (pid != find->pid) return TRUE;
  wchar_t name[64] = {};
  ::GetClassNameW(hWnd, name, 64);
  if (find->program) {
    // The sheet is parked under this window only after the icon was added.
    HWND sheet = wcscmp(name, kParkingClass) == 0 ? ::FindWindowExW(hWnd, nullptr, L"#32770", nullptr) : nullptr;
    find->ready = sheet && !::IsWindowVisible(sheet);
  } else {
    wchar_t title[16] = {};
    ::GetWindowTextW(hWnd, title, 16);
    find->ready = wcscmp(title, L"ready") == 0;
  }
  return find->ready ? FALSE : TRUE;
}

bool IsReady(DWORD pid, bool program) {
  TFind find{pid, program};
  ::EnumWindows(CheckWindow, reinterpret_cast<LPARAM>(&find));
  return find.ready;
}

BOOL CALLBACK CloseWindowOf(HWND hWnd, LPARAM pid) {
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hWnd, &owner);
  if (owner == static_cast<DWORD>(pid)) ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
  return TRUE;
}

// The program ends on its named event; a reference program on WM_CLOSE.
void AskToEnd(bool program, DWORD pid) {
  if (program) {
    if (HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, kInstanceEvent)) {
      ::SetEvent(event);
      ::CloseHandle(event);
    }
    return;
  }
  ::EnumWindows(CloseWindowOf, static_cast<LPARAM>(pid));
}

using TSteps = std::vector<std::pair<std::string, std::vector<double>>>;

std::wstring MarksPath() {
  wchar_t folder[MAX_PATH];
  ::GetTempPathW(MAX_PATH, folder);
  return std::wstring(folder) + L"devoviza_startup_marks.txt";
}

// The steps the program noted, after start, in the order it noted them.
void ReadMarks(double start, TSteps& steps) {
  FILE* file = _wfopen(MarksPath().c_str(), L"r");
  if (!file) return;
  char step[64];
  double at = 0;
  while (std::fscanf(file, "%63s %lf", step, &at) == 2) {
    auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& s) { return s.first == step; });
    if (it == steps.end()) it = steps.insert(steps.end(), {step, {}});
    it->second.push_back(at - start);
  }
  std::fclose(file);
}

// Milliseconds to ready, or a negative number when it never got there.
double TimeStart(const std::wstring& exe, bool program, TSteps* steps = nullptr) {
  if (steps) {
    ::DeleteFileW(MarksPath().c_str());
    ::SetEnvironmentVariableW(L"DEVOVIZA_STARTUP_MARKS", MarksPath().c_str());
  }
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::wstring commandLine = L"\"" + exe + L"\"";
  const double start = Now();
  if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return -1;
  }
  double elapsed = -1;
  while (Now() - start < kReadyTimeoutMs) {
    if (IsReady(pi.dwProcessId, program)) {
      elapsed = Now() - start;
      break;
    }
    if (::WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  DWORD code = STILL_ACTIVE;
  if (elapsed < 0 && ::GetExitCodeProcess(pi.hProcess, &code) && code != STILL_ACTIVE) {
    std::fprintf(stderr, "%ls ended before it was ready, exit code %lu\n", exe.c_str(), code);
  } else if (elapsed < 0) {
    std::fprintf(stderr, "%ls was not ready after %lu ms\n", exe.c_str(), kReadyTimeoutMs);
  }
  AskToEnd(program, pi.dwProcessId);
  if (::WaitForSingleObject(pi.hProcess, 30000) != WAIT_OBJECT_0) {
    ::TerminateProcess(pi.hProcess, 1);
    ::WaitForSingleObject(pi.hProcess, 5000);
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  if (steps) {
    ::SetEnvironmentVariableW(L"DEVOVIZA_STARTUP_MARKS", nullptr);
    if (elapsed >= 0) ReadMarks(start, *steps);
  }
  return elapsed;
}

void PrintList(const char* name, const std::vector<double>& values, bool last) {
  std::printf("\"%s\":[", name);
  for (size_t i = 0; i < values.size(); ++i) std::printf("%s%.2f", i ? "," : "", values[i]);
  std::printf("]%s", last ? "" : ",");
}

void PrintSteps(const char* name, const TSteps& steps) {
  std::printf("\"%s\":{", name);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::printf("%s", i ? "," : "");
    PrintList(steps[i].first.c_str(), steps[i].second, true);
  }
  std::printf("},");
}

int Startup(int runs, const std::wstring& program, const std::wstring& minimal, const std::wstring& dlls) {
  std::vector<double> programTimes, minimalTimes, dllsTimes;
  TSteps programSteps, minimalSteps, dllsSteps;
  for (int i = 0; i <= runs; ++i) {
    // The warm-up starts note no steps.
    const double p = TimeStart(program, true, i > 0 ? &programSteps : nullptr);
    const double m = TimeStart(minimal, false, i > 0 ? &minimalSteps : nullptr);
    const double d = dlls.empty() ? 0 : TimeStart(dlls, false, i > 0 ? &dllsSteps : nullptr);
    if (p < 0 || m < 0 || d < 0) {
      std::fprintf(stderr, "a program did not reach its tray icon (run %d)\n", i);
      return 1;
    }
    if (i > 0) {
      programTimes.push_back(p);
      minimalTimes.push_back(m);
      if (!dlls.empty()) dllsTimes.push_back(d);
    }
  }
  std::printf("{");
  PrintList("program_ms", programTimes, false);
  PrintSteps("program_steps", programSteps);
  PrintSteps("minimal_steps", minimalSteps);
  if (!dlls.empty()) {
    PrintList("dlls_ms", dllsTimes, false);
    PrintSteps("dlls_steps", dllsSteps);
  }
  PrintList("minimal_ms", minimalTimes, true);
  std::printf("}\n");
  return 0;
}

DWORD FindProcess(const std::wstring& name) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  DWORD pid = 0;
  for (BOOL ok = ::Process32FirstW(snapshot, &entry); ok; ok = ::Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, name.c_str()) == 0) {
      pid = entry.th32ProcessID;
      break;
    }
  }
  ::CloseHandle(snapshot);
  return pid;
}

// The extended handle list of NtQuerySystemInformation, as declared nowhere in
// the MinGW headers.
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
struct THandleEntry {
  PVOID m_pObject;
  ULONG_PTR m_nProcessId;
  ULONG_PTR m_nHandle;
  ULONG m_nAccess;
  USHORT m_nBackTrace;
  USHORT m_nType;
  ULONG m_nAttributes;
  ULONG m_nReserved;
};
struct THandleList {
  ULONG_PTR m_nCount;
  ULONG_PTR m_nReserved;
  THandleEntry m_entries[1];
};

// The process's entries in the system's handle list, which Wine's server
// keeps for every process; -1 when the list cannot be had.
long SystemHandles(DWORD pid) {
  using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return -1;
  std::vector<unsigned char> buffer(1 << 20);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == kStatusInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
      continue;
    }
    if (status != 0) return -1;
    const auto* list = reinterpret_cast<const THandleList*>(buffer.data());
    long count = 0;
    for (ULONG_PTR i = 0; i < list->m_nCount; ++i) {
      if (list->m_entries[i].m_nProcessId == pid) ++count;
    }
    return count;
  }
  return -1;
}

int Resources(const std::wstring& name) {
  const DWORD pid = FindProcess(name);
  HANDLE process = pid ? ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid) : nullptr;
  if (!process) {
    std::fprintf(stderr, "no running %ls\n", name.c_str());
    return 1;
  }
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof memory;
  if (!::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    std::fprintf(stderr, "GetProcessMemoryInfo: error %lu\n", ::GetLastError());
  }
  DWORD handles = 0;
  if (!::GetProcessHandleCount(process, &handles))
    std::fprintf(stderr, "GetProcessHandleCount: error %lu\n", ::GetLastError());
  std::printf(
      "{\"pid\":%lu,\"private_bytes\":%llu,\"working_set\":%llu,\"handles\":%lu,\"gdi\":%lu,\"user\":%lu,"
      "\"system_handles\":%ld,\"gdi_table\":%ld}\n",
      pid, static_cast<unsigned long long>(memory.PrivateUsage), static_cast<unsigned long long>(memory.WorkingSetSize),
      handles, ::GetGuiResources(process, GR_GDIOBJECTS), ::GetGuiResources(process, GR_USEROBJECTS),
      SystemHandles(pid), gdi_objects::Count(process));
  ::CloseHandle(process);
  return 0;
}

struct TSheetFind {
  DWORD pid;
  HWND sheet = nullptr;
};

// The sheet, parked in the tray or on screen.
BOOL CALLBACK FindSheet(HWND hWnd, LPARAM param) {
  auto* find = reinterpret_cast<TSheetFind*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  if (pid != find->pid) return TRUE;
  wchar_t name[64] = {};
  ::GetClassNameW(hWnd, name, 64);
  if (wcscmp(name, kParkingClass) == 0) find->sheet = ::FindWindowExW(hWnd, nullptr, L"#32770", nullptr);
  if (wcscmp(name, L"#32770") == 0 && ::IsWindowVisible(hWnd)) find->sheet = hWnd;
  return find->sheet ? FALSE : TRUE;
}

int Command(const std::wstring& name, UINT id) {
  TSheetFind find{FindProcess(name)};
  if (find.pid) ::EnumWindows(FindSheet, reinterpret_cast<LPARAM>(&find));
  if (!find.sheet || !::PostMessageW(find.sheet, WM_COMMAND, id, 0)) {
    std::fprintf(stderr, "no sheet of %ls\n", name.c_str());
    return 1;
  }
  return 0;
}

int PostToProgram(const std::wstring& name, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD pid = FindProcess(name);
  if (!pid) {
    std::fprintf(stderr, "no running %ls\n", name.c_str());
    return 1;
  }
  std::vector<HWND> windows;
  ::EnumWindows(
      [](HWND h, LPARAM out) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  for (HWND h = nullptr; (h = ::FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr)) != nullptr;) windows.push_back(h);
  int posted = 0;
  for (HWND h : windows) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(h, &owner);
    if (owner == pid && ::PostMessageW(h, msg, wParam, lParam)) ++posted;
  }
  std::printf("%d\n", posted);
  return posted > 0 ? 0 : 1;
}

int Stop(const std::wstring& programName, const std::wstring& minimalName) {
  int result = 0;
  for (bool program : {true, false}) {
    const DWORD pid = FindProcess(program ? programName : minimalName);
    if (!pid) continue;
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    AskToEnd(program, pid);
    if (process && ::WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) result = 1;
    if (process) ::CloseHandle(process);
  }
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"startup" && (argc == 5 || argc == 6)) {
    return Startup(_wtoi(argv[2]), argv[3], argv[4], argc == 6 ? argv[5] : L"");
  }
  if (command == L"resources" && argc == 3) return Resources(argv[2]);
  if (command == L"shell") {
    for (int i = 0; i < 600; ++i, ::Sleep(100)) {
      if (::FindWindowW(L"Shell_TrayWnd", nullptr)) return 0;
    }
    return 1;
  }
  if (command == L"stop" && argc == 4) return Stop(argv[2], argv[3]);
  if (command == L"command" && argc == 4) return Command(argv[2], static_cast<UINT>(_wtoi(argv[3])));
  if (command == L"post" && argc == 6) {
    return PostToProgram(argv[2], static_cast<UINT>(_wtoi(argv[3])), static_cast<WPARAM>(_wtoi64(argv[4])),
                         static_cast<LPARAM>(_wtoi64(argv[5])));
  }
  std::fprintf(stderr,
               "usage: bench_ctl startup RUNS PROGRAM MINIMAL [DLLS] | resources NAME.exe | shell | stop PROGRAM.exe "
               "MINIMAL.exe | command NAME.exe ID | post NAME.exe MSG WPARAM LPARAM\n");
  return 2;
}
