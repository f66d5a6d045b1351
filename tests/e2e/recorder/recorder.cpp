// A stand-in browser for the tests. Registered as a browser's program (or as
// a protocol's handler), it appends what it was asked to open to a log and
// ends: one JSON line per start with the raw command line and the parsed
// arguments. The log is %DEVOVIZA_BROWSER_LOG%, else browser-log.jsonl
// beside the program.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string JsonString(const std::wstring& value) {
  std::string out = "\"";
  for (char c : Utf8(value)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      wsprintfA(escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::wstring LogPath() {
  wchar_t buffer[MAX_PATH * 2];
  const DWORD length = ::GetEnvironmentVariableW(L"DEVOVIZA_BROWSER_LOG", buffer, MAX_PATH * 2);
  if (length > 0 && length < MAX_PATH * 2) return buffer;
  ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
  std::wstring path = buffer;
  return path.substr(0, path.find_last_of(L'\\') + 1) + L"browser-log.jsonl";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::string line = "{\"cmdline\": " + JsonString(::GetCommandLineW()) + ", \"args\": [";
  for (int i = 1; i < argc; ++i) line += (i > 1 ? ", " : "") + JsonString(argv[i]);
  line += "]}\n";
  HANDLE file = ::CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 2;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
  return ok && written == line.size() ? 0 : 3;
}
