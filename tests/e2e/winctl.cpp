// winctl: the end-to-end tests' window control program, run under Wine next
// to the program under test. Every command prints one JSON value (or
// nothing) and exits 0 on success, 1 when the window or object is missing.
//
//   find CLASS TITLE [visible|deep] top-level windows ("-" matches anything);
//                                 deep: also windows parented by another window
//   wait CLASS TITLE MS [visible|deep] poll until such a window exists
//   info HWND                     class, text, rectangles, styles, visibility
//   children HWND                 the same for every descendant window
//   post HWND MSG WPARAM LPARAM   PostMessageW (numbers in C notation)
//   postprogram EXE MSG WPARAM LPARAM  posts to every window of that program's
//                                 processes, as the system its power and session
//                                 events; sendprogram sends, as its display
//                                 and setting changes
//   send HWND MSG WPARAM LPARAM   SendMessageTimeoutW, prints the result
//   command HWND ID               posts WM_COMMAND ID
//   settext HWND TEXT             WM_SETTEXT
//   setevent NAME                 opens and sets a named event
//   taskbarcreated                broadcasts the "TaskbarCreated" message
//   traydelete HWND ID            removes that window's notification icon, as a
//                                 restarting shell loses every icon
//   blocktray EVENT               until the named event (made here) is set, puts
//                                 a notification area that refuses every icon in
//                                 front of the shell's, as before the shell is
//                                 ready; then removes it and broadcasts
//                                 "TaskbarCreated", as a shell that comes up
//   resources PID                 GDI objects (from its GDI handle table), USER
//                                 and kernel handle counts
//   foreground                    the foreground window
//   processes EXE                 ids of the running processes of that program
//                                 file name (case-insensitive), as a list
//   menuwindow HWND               items of a shown popup menu (class #32768):
//                                 text, id, grayed, default, separator
//   resmenu EXE ID                the same for a menu resource of a program, in
//                                 the language the resource loader picks
//   accessible HWND               name and role of the window's client object,
//                                 as a screen reader gets them (through COM from
//                                 the window's process)
//   regquery KEY NAME             a registry value (of HKCU\... or HKLM\...): its
//                                 type and its value as `reg query` prints it
//   regdelete KEY [NAME]          deletes the key with all below it, or one value
//   regset KEY NAME dword|sz DATA sets a value ("-" names the default one),
//                                 making the key when missing; DATA of a dword
//                                 in hex
// windows.h first: the other platform headers build on it.
// clang-format off
#include <windows.h>

#include <algorithm>
// The shell header needs the base types first.
#include <commctrl.h>
#include <oleacc.h>
#include <shellapi.h>
#include <tlhelp32.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "common/gdi_objects.h"

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return std::string();
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(n, '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

std::string Json(const std::wstring& w) {
  std::string s = Utf8(w), out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[256] = {};
  ::GetClassNameW(h, buf, 256);
  return buf;
}

std::wstring TextOf(HWND h) {
  DWORD_PTR len = 0;
  if (!::SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) return std::wstring();
  std::wstring s(len + 1, L'\0');
  DWORD_PTR got = 0;
  ::SendMessageTimeoutW(h, WM_GETTEXT, len + 1, reinterpret_cast<LPARAM>(s.data()), SMTO_ABORTIFHUNG, 2000, &got);
  s.resize(got);
  return s;
}

std::string Rect(const RECT& r) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%ld,%ld,%ld,%ld]", r.left, r.top, r.right, r.bottom);
  return buf;
}

// A list view's rows (every column's text) and selected row. The control
// lives in another process: its texts are read through memory there.
std::string DescribeListView(HWND h) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(h, &pid);
  HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return std::string();
  constexpr int kChars = 1024;
  void* remote =
      ::VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE);
  HWND header = reinterpret_cast<HWND>(::SendMessageW(h, LVM_GETHEADER, 0, 0));
  const int columns = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
  const int count = static_cast<int>(::SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
  std::string s = ",\"selected_row\":" +
                  std::to_string(::SendMessageW(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)) +
                  ",\"rows\":[";
  for (int row = 0; remote && row < count; ++row) {
    s += row ? ",[" : "[";
    for (int column = 0; column < columns; ++column) {
      LVITEMW item{};
      item.iSubItem = column;
      item.cchTextMax = kChars;
      item.pszText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + sizeof(LVITEMW));
      std::wstring text(kChars, L'\0');
      SIZE_T done = 0;
      ::WriteProcessMemory(process, remote, &item, sizeof item, &done);
      ::SendMessageW(h, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote));
      ::ReadProcessMemory(process, item.pszText, text.data(), kChars * sizeof(wchar_t), &done);
      text.resize(std::wcslen(text.c_str()));
      s += (column ? "," : "") + Json(text);
    }
    s += "]";
  }
  if (remote) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  ::CloseHandle(process);
  return s + "]";
}

std::string Describe(HWND h) {
  RECT wr = {}, cr = {};
  ::GetWindowRect(h, &wr);
  ::GetClientRect(h, &cr);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(h, &pid);
  char head[256];
  std::snprintf(head, sizeof head,
                "{\"hwnd\":%llu,\"id\":%lld,\"pid\":%lu,\"style\":%lu,\"exstyle\":%lu,\"visible\":%s,\"enabled\":%s,"
                "\"parent\":%llu,\"owner\":%llu,",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(h)),
                static_cast<long long>(::GetWindowLongPtrW(h, GWLP_ID)), pid,
                static_cast<unsigned long>(::GetWindowLongW(h, GWL_STYLE)),
                static_cast<unsigned long>(::GetWindowLongW(h, GWL_EXSTYLE)), ::IsWindowVisible(h) ? "true" : "false",
                ::IsWindowEnabled(h) ? "true" : "false",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(::GetAncestor(h, GA_PARENT))),
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(::GetWindow(h, GW_OWNER))));
  std::string s = head;
  s += "\"class\":" + Json(ClassOf(h)) + ",\"text\":" + Json(TextOf(h)) + ",\"rect\":" + Rect(wr) +
       ",\"client\":" + Rect(cr);
  // Check boxes and radio buttons report their state; combo and list boxes their selection.
  std::wstring cls = ClassOf(h);
  if (_wcsicmp(cls.c_str(), L"Button") == 0) {
    s += ",\"checked\":" + std::to_string(::SendMessageW(h, BM_GETCHECK, 0, 0));
  } else if (_wcsicmp(cls.c_str(), L"ComboBox") == 0) {
    int count = static_cast<int>(::SendMessageW(h, CB_GETCOUNT, 0, 0));
    s += ",\"selected\":" + std::to_string(::SendMessageW(h, CB_GETCURSEL, 0, 0)) + ",\"items\":[";
    for (int i = 0; i < count; ++i) {
      int len = static_cast<int>(::SendMessageW(h, CB_GETLBTEXTLEN, i, 0));
      std::wstring item(len + 1, L'\0');
      ::SendMessageW(h, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
      item.resize(len);
      s += (i ? "," : "") + Json(item);
    }
    s += "]";
  } else if (_wcsicmp(cls.c_str(), L"SysListView32") == 0) {
    s += DescribeListView(h);
  }
  return s + "}";
}

HWND ParseHwnd(const wchar_t* s) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(_wcstoui64(s, nullptr, 0))); }
UINT_PTR Number(const wchar_t* s) { return static_cast<UINT_PTR>(_wcstoi64(s, nullptr, 0)); }

struct FindState {
  std::wstring cls, title;
  bool visibleOnly;
  bool deep;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND h, LPARAM lp);

BOOL CALLBACK CollectDeep(HWND h, LPARAM lp) {
  // Only windows that are not children in the usual sense: a parked top-level
  // window keeps its popup style.
  if (!(::GetWindowLongW(h, GWL_STYLE) & WS_CHILD)) CollectTop(h, lp);
  return TRUE;
}

BOOL CALLBACK CollectTop(HWND h, LPARAM lp) {
  auto* st = reinterpret_cast<FindState*>(lp);
  bool match = (st->cls == L"-" || ClassOf(h) == st->cls) && (st->title == L"-" || TextOf(h) == st->title) &&
               (!st->visibleOnly || ::IsWindowVisible(h));
  if (match) st->found.push_back(h);
  if (st->deep && ::GetAncestor(h, GA_PARENT) == ::GetDesktopWindow()) ::EnumChildWindows(h, CollectDeep, lp);
  return TRUE;
}

std::vector<HWND> FindTop(const wchar_t* cls, const wchar_t* title, const std::wstring& option) {
  FindState st{cls, title, option == L"visible", option == L"deep", {}};
  ::EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&st));
  return st.found;
}

std::string DescribeMenu(HMENU menu) {
  int count = ::GetMenuItemCount(menu);
  if (count < 0) return std::string();
  std::string s = "[";
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW mii = {sizeof(mii)};
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    mii.dwTypeData = text;
    mii.cch = 255;
    ::GetMenuItemInfoW(menu, i, TRUE, &mii);
    char head[160];
    std::snprintf(head, sizeof head, "{\"id\":%u,\"grayed\":%s,\"default\":%s,\"separator\":%s,\"text\":", mii.wID,
                  (mii.fState & MFS_GRAYED) ? "true" : "false", (mii.fState & MFS_DEFAULT) ? "true" : "false",
                  (mii.fType & MFT_SEPARATOR) ? "true" : "false");
    s += (i ? "," : "") + std::string(head) + Json(text) + "}";
  }
  return s + "]";
}

BOOL CALLBACK CollectChild(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}

LRESULT CALLBACK RefusingTrayProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) return FALSE;  // Shell_NotifyIconW reports failure
  return ::DefWindowProcW(h, msg, wParam, lParam);
}

int BlockTray(const wchar_t* eventName) {
  HANDLE back = ::CreateEventW(nullptr, TRUE, FALSE, eventName);
  if (!back) return 1;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = RefusingTrayProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Shell_TrayWnd";
  ::RegisterClassW(&wc);
  // Topmost and newest: the first "Shell_TrayWnd" that FindWindow meets.
  HWND fake = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"refusing", WS_POPUP, 0, 0, 0, 0,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (!fake) return 1;
  while (::MsgWaitForMultipleObjects(1, &back, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
  }
  ::DestroyWindow(fake);
  DWORD_PTR r = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
  ::CloseHandle(back);
  return 0;
}

// "HKCU\\Software\\X" -> the root key and "Software\\X"; false for another root.
bool SplitKey(const std::wstring& path, HKEY& root, std::wstring& sub) {
  const size_t slash = path.find(L'\\');
  const std::wstring head = path.substr(0, slash);
  if (_wcsicmp(head.c_str(), L"HKCU") == 0 || _wcsicmp(head.c_str(), L"HKEY_CURRENT_USER") == 0) {
    root = HKEY_CURRENT_USER;
  } else if (_wcsicmp(head.c_str(), L"HKLM") == 0 || _wcsicmp(head.c_str(), L"HKEY_LOCAL_MACHINE") == 0) {
    root = HKEY_LOCAL_MACHINE;
  } else {
    return false;
  }
  sub = slash == std::wstring::npos ? L"" : path.substr(slash + 1);
  return true;
}

// Prints {"type": "REG_...", "value": ...}: a number for REG_DWORD, otherwise
// the text `reg query` shows (hex bytes, \0 between strings, 0x for QWORD).
int RegQuery(const wchar_t* path, const wchar_t* name) {
  HKEY root;
  std::wstring sub;
  if (!SplitKey(path, root, sub)) return 2;
  DWORD type = 0, size = 0;
  if (::RegGetValueW(root, sub.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS) {
    return 1;
  }
  std::vector<BYTE> data(size + 2 * sizeof(wchar_t));
  if (::RegGetValueW(root, sub.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) != ERROR_SUCCESS) {
    return 1;
  }
  const auto* text = reinterpret_cast<const wchar_t*>(data.data());
  const size_t chars = size / sizeof(wchar_t);
  char head[64];
  switch (type) {
    case REG_DWORD:
      std::printf("{\"type\":\"REG_DWORD\",\"value\":%lu}\n", *reinterpret_cast<const DWORD*>(data.data()));
      return 0;
    case REG_QWORD:
      std::snprintf(head, sizeof head, "0x%llx", *reinterpret_cast<const unsigned long long*>(data.data()));
      std::printf("{\"type\":\"REG_QWORD\",\"value\":\"%s\"}\n", head);
      return 0;
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::wstring value(text, chars);
      while (!value.empty() && value.back() == L'\0') value.pop_back();
      std::printf("{\"type\":\"%s\",\"value\":%s}\n", type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ", Json(value).c_str());
      return 0;
    }
    case REG_MULTI_SZ: {
      std::wstring value;
      for (size_t i = 0; i < chars && text[i];) {
        const std::wstring item(text + i);
        value += (value.empty() ? L"" : L"\\0") + item;
        i += item.size() + 1;
      }
      std::printf("{\"type\":\"REG_MULTI_SZ\",\"value\":%s}\n", Json(value).c_str());
      return 0;
    }
    default: {
      std::string hex;
      for (DWORD i = 0; i < size; ++i) {
        std::snprintf(head, sizeof head, "%02X", data[i]);
        hex += head;
      }
      std::printf("{\"type\":\"REG_BINARY\",\"value\":\"%s\"}\n", hex.c_str());
      return 0;
    }
  }
}

int RegDelete(const wchar_t* path, const wchar_t* name) {
  HKEY root;
  std::wstring sub;
  if (!SplitKey(path, root, sub) || sub.empty()) return 2;
  LSTATUS status;
  if (name) {
    status = ::RegDeleteKeyValueW(root, sub.c_str(), name);
  } else {
    status = ::RegDeleteTreeW(root, sub.c_str());  // the key itself too
  }
  return status == ERROR_SUCCESS ? 0 : status == ERROR_FILE_NOT_FOUND ? 1 : 2;
}

int RegSet(const wchar_t* path, const wchar_t* name, const std::wstring& type, const wchar_t* data) {
  HKEY root;
  std::wstring sub;
  if (!SplitKey(path, root, sub) || sub.empty()) return 2;
  const wchar_t* value = std::wcscmp(name, L"-") == 0 ? nullptr : name;
  LSTATUS status;
  if (type == L"dword") {
    wchar_t* end = nullptr;
    const DWORD number = static_cast<DWORD>(std::wcstoul(data, &end, 16));
    if (!*data || *end) return 2;
    status = ::RegSetKeyValueW(root, sub.c_str(), value, REG_DWORD, &number, sizeof number);
  } else if (type == L"sz") {
    status = ::RegSetKeyValueW(root, sub.c_str(), value, REG_SZ, data,
                               static_cast<DWORD>((std::wcslen(data) + 1) * sizeof(wchar_t)));
  } else {
    return 2;
  }
  return status == ERROR_SUCCESS ? 0 : 2;
}

int Usage() {
  std::fputs(
      "usage: winctl find|wait|info|children|post|send|command|settext|setevent|taskbarcreated|blocktray|\n"
      "              traydelete|resources|foreground|menuwindow|resmenu|processes|regquery|regdelete|\n"
      "              regset|postprogram|sendprogram ...\n",
      stderr);
  return 2;
}

int Run(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  std::wstring cmd = argv[1];
  if (cmd == L"find" && argc >= 4) {
    auto found = FindTop(argv[2], argv[3], argc >= 5 ? argv[4] : L"");
    std::string s = "[";
    for (size_t i = 0; i < found.size(); ++i) s += (i ? "," : "") + Describe(found[i]);
    std::printf("%s]\n", s.c_str());
    return found.empty() ? 1 : 0;
  }
  if (cmd == L"wait" && argc >= 5) {
    // Counted in sleeps, not by the tick count: in a freshly started
    // wineserver the tick count can jump forward once.
    const UINT_PTR rounds = Number(argv[4]) / 100 + 1;
    std::wstring option = argc >= 6 ? argv[5] : L"";
    for (UINT_PTR round = 0;; ++round) {
      auto found = FindTop(argv[2], argv[3], option);
      if (!found.empty()) {
        std::printf("%s\n", Describe(found.front()).c_str());
        return 0;
      }
      if (round >= rounds) return 1;
      ::Sleep(100);
    }
  }
  if (cmd == L"info" && argc >= 3) {
    HWND h = ParseHwnd(argv[2]);
    if (!::IsWindow(h)) return 1;
    std::printf("%s\n", Describe(h).c_str());
    return 0;
  }
  if (cmd == L"children" && argc >= 3) {
    HWND h = ParseHwnd(argv[2]);
    if (!::IsWindow(h)) return 1;
    std::vector<HWND> kids;
    ::EnumChildWindows(h, CollectChild, reinterpret_cast<LPARAM>(&kids));
    std::string s = "[";
    for (size_t i = 0; i < kids.size(); ++i) s += (i ? "," : "") + Describe(kids[i]);
    std::printf("%s]\n", s.c_str());
    return 0;
  }
  if ((cmd == L"post" || cmd == L"send") && argc >= 6) {
    HWND h = ParseHwnd(argv[2]);
    UINT msg = static_cast<UINT>(Number(argv[3]));
    if (cmd == L"post") return ::PostMessageW(h, msg, Number(argv[4]), Number(argv[5])) ? 0 : 1;
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(h, msg, Number(argv[4]), Number(argv[5]), SMTO_ABORTIFHUNG, 5000, &result)) return 1;
    std::printf("%lld\n", static_cast<long long>(result));
    return 0;
  }
  if (cmd == L"command" && argc >= 4) {
    return ::PostMessageW(ParseHwnd(argv[2]), WM_COMMAND, Number(argv[3]), 0) ? 0 : 1;
  }
  if (cmd == L"settext" && argc >= 4) {
    DWORD_PTR r = 0;
    return ::SendMessageTimeoutW(ParseHwnd(argv[2]), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]), SMTO_ABORTIFHUNG,
                                 5000, &r)
               ? 0
               : 1;
  }
  if (cmd == L"setevent" && argc >= 3) {
    HANDLE e = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
    if (!e) return 1;
    BOOL ok = ::SetEvent(e);
    ::CloseHandle(e);
    return ok ? 0 : 1;
  }
  if (cmd == L"taskbarcreated") {
    UINT msg = ::RegisterWindowMessageW(L"TaskbarCreated");
    DWORD_PTR r = 0;
    ::SendMessageTimeoutW(HWND_BROADCAST, msg, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
    return 0;
  }
  if (cmd == L"blocktray" && argc >= 3) return BlockTray(argv[2]);
  if (cmd == L"traydelete" && argc >= 4) {
    NOTIFYICONDATAW nid = {};
    nid.cbSize = sizeof(nid);
    nid.hWnd = ParseHwnd(argv[2]);
    nid.uID = static_cast<UINT>(Number(argv[3]));
    return ::Shell_NotifyIconW(NIM_DELETE, &nid) ? 0 : 1;
  }
  if (cmd == L"resources" && argc >= 3) {
    HANDLE p = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(Number(argv[2])));
    if (!p) return 1;
    DWORD handles = 0;
    ::GetProcessHandleCount(p, &handles);
    // "gdi" from the process's GDI handle table, which Wine keeps; Wine
    // answers 0 for GetGuiResources and the handle count.
    std::printf("{\"gdi\":%ld,\"user\":%lu,\"handles\":%lu}\n", gdi_objects::Count(p),
                ::GetGuiResources(p, GR_USEROBJECTS), handles);
    ::CloseHandle(p);
    return 0;
  }
  if (cmd == L"menuwindow" && argc >= 3) {
    DWORD_PTR menu = 0;
    if (!::SendMessageTimeoutW(ParseHwnd(argv[2]), MN_GETHMENU, 0, 0, SMTO_ABORTIFHUNG, 2000, &menu) || !menu) return 1;
    std::string s = DescribeMenu(reinterpret_cast<HMENU>(menu));
    if (s.empty()) return 1;
    std::printf("%s\n", s.c_str());
    return 0;
  }
  if (cmd == L"resmenu" && argc >= 4) {
    HMODULE module = ::LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return 1;
    HMENU menu = ::LoadMenuW(module, MAKEINTRESOURCEW(Number(argv[3])));
    HMENU popup = menu ? ::GetSubMenu(menu, 0) : nullptr;
    if (!popup) return 1;
    std::printf("%s\n", DescribeMenu(popup).c_str());
    ::DestroyMenu(menu);
    ::FreeLibrary(module);
    return 0;
  }
  if (cmd == L"accessible" && argc >= 3) {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    IAccessible* acc = nullptr;
    HRESULT hr = ::AccessibleObjectFromWindow(ParseHwnd(argv[2]), OBJID_CLIENT, __uuidof(IAccessible),
                                              reinterpret_cast<void**>(&acc));
    if (FAILED(hr) || !acc) {
      ::CoUninitialize();
      return 1;
    }
    VARIANT self;
    ::VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring text;
    if (SUCCEEDED(acc->get_accName(self, &name)) && name) text.assign(name, ::SysStringLen(name));
    ::SysFreeString(name);
    VARIANT role;
    ::VariantInit(&role);
    const long roleId = SUCCEEDED(acc->get_accRole(self, &role)) && role.vt == VT_I4 ? role.lVal : -1;
    ::VariantClear(&role);
    acc->Release();
    ::CoUninitialize();
    std::printf("{\"name\":%s,\"role\":%ld}\n", Json(text).c_str(), roleId);
    return 0;
  }
  if (cmd == L"foreground") {
    HWND h = ::GetForegroundWindow();
    if (!h) return 1;
    std::printf("%s\n", Describe(h).c_str());
    return 0;
  }
  if (cmd == L"regquery" && argc >= 4) return RegQuery(argv[2], argv[3]);
  if (cmd == L"regdelete" && argc >= 3) return RegDelete(argv[2], argc >= 4 ? argv[3] : nullptr);
  if (cmd == L"regset" && argc >= 6) return RegSet(argv[2], argv[3], argv[4], argv[5]);
  if ((cmd == L"postprogram" || cmd == L"sendprogram") && argc >= 6) {
    // As the system delivers power and session events (posted) or display
    // and setting changes (sent): to every top-level and message-only window
    // of the program's processes. Prints how many took it.
    std::vector<DWORD> pids;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 2;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
      if (_wcsicmp(entry.szExeFile, argv[2]) == 0) pids.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    std::vector<HWND> windows;
    ::EnumWindows(
        [](HWND h, LPARAM out) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    for (HWND h = nullptr; (h = ::FindWindowExW(HWND_MESSAGE, h, nullptr, nullptr)) != nullptr;) windows.push_back(h);
    const UINT msg = static_cast<UINT>(Number(argv[3]));
    int posted = 0;
    for (HWND h : windows) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(h, &pid);
      if (std::find(pids.begin(), pids.end(), pid) == pids.end()) continue;
      DWORD_PTR result = 0;
      if (cmd == L"postprogram"
              ? ::PostMessageW(h, msg, Number(argv[4]), Number(argv[5])) != FALSE
              : ::SendMessageTimeoutW(h, msg, Number(argv[4]), Number(argv[5]), SMTO_ABORTIFHUNG, 5000, &result) != 0)
        ++posted;
    }
    std::printf("%d\n", posted);
    return posted > 0 ? 0 : 1;
  }
  if (cmd == L"processes" && argc >= 3) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 2;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::string s = "[";
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
      if (_wcsicmp(entry.szExeFile, argv[2]) == 0) s += (s.size() > 1 ? "," : "") + std::to_string(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    std::printf("%s]\n", s.c_str());
    return 0;
  }
  return Usage();
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(n, L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

int Serve() {
  // Binary: the reader splits on bare newlines.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::string line;
  for (int c; (c = std::getchar()) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    std::vector<std::wstring> args{L"winctl"};
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      args.push_back(Wide(line.substr(start, tab - start)));
    }
    args.push_back(Wide(line.substr(start)));
    line.clear();
    std::vector<wchar_t*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = args[1] == L"serve" || args[1] == L"blocktray" ? 2 : Run(static_cast<int>(args.size()), argv.data());
    std::printf("\x1e%d\n", rc);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"serve") return Serve();
  return Run(argc, argv);
}
