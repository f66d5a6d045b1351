// The network's answer of the program that links this file; see network_probe.h.
#include "net/network_probe.h"

#include <windows.h>
#include <wininet.h>

#include "core/account_key.h"

#ifdef DEVOVIZA_NETWORK_FROM_FILE
#include "win32/resources.h"

bool NetworkReaches(const std::wstring&) {
  const std::wstring path = win32::ModulePath();
  // The +1 keeps the backslash; without one in the path, npos + 1 wraps to 0, leaving plain
  // "offline".
  const std::wstring marker = path.substr(0, path.rfind(L'\\') + 1) + L"offline";
  return ::GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES;
}
#else
bool NetworkReaches(const std::wstring& url) {
  // Must come before the system's answer, which covers the whole machine and ignores url.
  if (account_key::IsOnThisMachine(url)) return true;
  DWORD flags = 0;
  return ::InternetGetConnectedState(&flags, 0) != FALSE;
}
#endif
