// Files next to the test binary and files written by other processes.
#include "common/files.h"

#include <windows.h>

#include "win32/handles.h"

namespace testutil {

std::wstring BinFolder() {
  wchar_t buffer[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  const std::wstring path = buffer;
  // Cuts at the last backslash: "C:\t\bin\a.exe" gives "C:\t\bin".
  return path.substr(0, path.find_last_of(L'\\'));
}

std::string ReadSharedFile(const std::wstring& path) {
  // Sharing for writing lets the open succeed while a writer still holds the file.
  win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    // Gives up the invalid value, so that the wrapper's destructor has no handle left to close.
    file.release();
    return {};
  }
  // Collects up to 4096 bytes a turn; a read error ends the loop like the end of the file and
  // keeps what was read.
  std::string out;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) out.append(buffer, read);
  return out;
}

}  // namespace testutil
