// The program's own resources (strings, title) and the program file's path.
#include "win32/resources.h"

#include "core/text.h"
#include "res/resource.h"

namespace win32 {

HINSTANCE ResourceInstance() { return ::GetModuleHandleW(nullptr); }

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    // Cut to the buffer: a longer path than MAX_PATH, up to the system's limit.
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

std::wstring LoadResString(UINT id) {
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW returns a pointer into the resource.
  int length = ::LoadStringW(ResourceInstance(), id, reinterpret_cast<LPWSTR>(&text), 0);
  if (length <= 0 || !text) return std::wstring();
  return std::wstring(text, static_cast<size_t>(length));
}

std::wstring FormatResString(UINT id, ...) {
  std::wstring format = LoadResString(id);
  va_list args;
  va_start(args, id);
  std::wstring result = text::FormatV(format.c_str(), args);
  va_end(args);
  return result;
}

const std::wstring& AppTitle() {
  static const std::wstring title = [] {
    std::wstring t = LoadResString(IDS_APP_TITLE);
    if (!t.empty()) return t;
    std::wstring p = ModulePath();
    size_t slash = p.find_last_of(L"\\/");
    if (slash != std::wstring::npos) p.erase(0, slash + 1);
    size_t dot = p.find_last_of(L'.');
    if (dot != std::wstring::npos) p.erase(dot);
    return p;
  }();
  return title;
}

}  // namespace win32
