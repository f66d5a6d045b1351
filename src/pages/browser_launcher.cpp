// The browser launcher; see browser_launcher.h. A browser program gets the
// address as one quoted argument, so an address can never pass switches to
// it. The two error texts are fixed English, whatever the interface language.
#include "pages/browser_launcher.h"

#include <windows.h>
// Shell and COM need the base types first.
#include <objbase.h>
#include <shellapi.h>

#include <cwctype>
#include <vector>

#include "core/text.h"
#include "win32/handles.h"
#include "win32/message_box.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

namespace browser {

Route ClassifyChoice(const std::wstring& browserChoice) {
  const std::wstring lower = Lower(browserChoice);
  if (lower == L"edge") return Route::kEdge;
  if (lower == L"internet explorer") return Route::kInternetExplorer;
  if (lower == L"chrome") return Route::kChrome;
  if (lower == L"firefox") return Route::kFirefox;
  return Route::kSystemHandler;
}

std::wstring CommandToPath(const std::wstring& command) {
  if (command.empty()) return command;
  if (command[0] == L'"') {
    if (command.size() < 2) return command;
    const size_t close = command.find(L'"', 1);
    if (close == std::wstring::npos) return command;
    return command.substr(1, close - 1);
  }
  const size_t backslash = command.rfind(L'\\');
  if (backslash == std::wstring::npos || backslash == 0) return command;
  const size_t blank = command.find(L' ', backslash);
  if (blank == std::wstring::npos) return command;
  return command.substr(0, blank);
}

std::wstring QuoteAddressArgument(const std::wstring& url) {
  std::wstring out = L"\"";
  for (size_t i = 0; i < url.size(); ++i) {
    const wchar_t c = url[i];
    // A quote would end the argument, a control character could split it,
    // and a leading '-' would make it a switch: none belongs in an address.
    if (c == L'"' || c < 0x20 || c == 0x7F || (i == 0 && c == L'-')) {
      out += text::Format(L"%%%02X", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  // Backslashes right before the closing quote would escape it.
  size_t trailing = 0;
  while (trailing < url.size() && url[url.size() - 1 - trailing] == L'\\') ++trailing;
  out.append(trailing, L'\\');
  out += L'"';
  return out;
}

}  // namespace browser

namespace {

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

void ShowShellError(const std::wstring& message) { win32::AppMessageBox(nullptr, message, MB_ICONERROR); }

int ShellOpen(const std::wstring& file, const wchar_t* parameters) {
  HINSTANCE result = ::ShellExecuteW(nullptr, nullptr, file.c_str(), parameters, nullptr, SW_SHOWNORMAL);
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace

std::wstring FindBrowserExecutable(const std::wstring& lowerChoice) {
  std::wstring subkey = kAppPaths;
  bool currentUserFirst = false;
  if (lowerChoice == L"internet explorer") {
    subkey += L"IEXPLORE.EXE";
  } else if (lowerChoice == L"firefox") {
    subkey += L"firefox.exe";
  } else if (lowerChoice == L"chrome") {
    subkey += L"chrome.exe";
    currentUserFirst = true;
  } else {
    return {};
  }

  win32::UniqueKey key;
  if (currentUserFirst) {
    // A key found for the user decides, even when its value cannot be read.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) key.reset();
  }
  if (!key && ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return {};

  wchar_t buffer[261] = {};  // 260 characters and a zero the value may lack
  DWORD size = 520;
  if (::RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
    return {};
  return std::wstring(buffer);
}

std::wstring& GetDefaultBrowserPath(std::wstring& path) {
  if (!path.empty()) return path;
  win32::UniqueKey key;
  if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command", 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size != 0) {
      std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
      DWORD read = size;
      if (::RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &read) ==
          ERROR_SUCCESS)
        path = buffer.data();
    }
  }
  if (!path.empty()) path = browser::CommandToPath(path);
  return path;
}

void LaunchBrowser(const std::wstring& url, const std::wstring& browserChoice) {
  using browser::Route;
  const Route route = browser::ClassifyChoice(browserChoice);

  if (route == Route::kEdge) {
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring target = text::Format(L"microsoft-edge:%s", url.c_str());
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Without the protocol the fall-back opens the address; the shell's own
    // error box would report a failure that is none.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    if (!::ShellExecuteExW(&info)) {
      const int result = ShellOpen(url, nullptr);
      if (result <= 32) ShowShellError(text::Format(L"ShellExecute error = %d", result));
    }
    return;
  }

  const std::wstring program = FindBrowserExecutable(Lower(browserChoice));
  if (program.empty()) {
    const int result = ShellOpen(url, nullptr);
    if (result <= 32) ShowShellError(text::Format(L"ShellExecute error = %d", result));
    return;
  }
  const std::wstring argument = browser::QuoteAddressArgument(url);
  const int result = ShellOpen(program, argument.c_str());
  if (result <= 32) {
    std::wstring defaultBrowser;
    ShowShellError(text::Format(L"ShellExecute error = %d, %s", result, GetDefaultBrowserPath(defaultBrowser).c_str()));
  }
}
