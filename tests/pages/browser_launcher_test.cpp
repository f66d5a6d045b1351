// The browser launcher against Wine's real registry and shell: the choice,
// the "App Paths" lookup, the default browser's path, and what the recording
// browsers (tests/e2e/recorder) are actually given.
#include "pages/browser_launcher.h"

#include <windows.h>
// The shell needs the base types first.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/text.h"
#include "win32/handles.h"
#include "win32/resources.h"

namespace {

using browser::Route;

TEST(BrowserChoice, OnlyTheFourKeysInAnyCaseChooseABrowser) {
  struct Case {
    const wchar_t* choice;
    Route route;
  } cases[] = {
      {L"Edge", Route::kEdge},
      {L"EDGE", Route::kEdge},
      {L"eDgE", Route::kEdge},
      {L"Chrome", Route::kChrome},
      {L"Firefox", Route::kFirefox},
      {L"Internet Explorer", Route::kInternetExplorer},
      {L"INTERNET EXPLORER", Route::kInternetExplorer},
      {L"Default", Route::kSystemHandler},
      {L"Default browser", Route::kSystemHandler},
      {L"기본 브라우저", Route::kSystemHandler},
      {L" Edge", Route::kSystemHandler},
      {L"Edge ", Route::kSystemHandler},
      {L"Microsoft Edge", Route::kSystemHandler},
      {L"Google Chrome", Route::kSystemHandler},
      {L"Internet  Explorer", Route::kSystemHandler},
      {L"", Route::kSystemHandler},
  };
  for (const auto& c : cases) EXPECT_EQ(browser::ClassifyChoice(c.choice), c.route) << text::WideToUtf8(c.choice);
}

TEST(BrowserChoice, CommandLineIsReducedToTheProgramPath) {
  struct Case {
    const wchar_t* command;
    const wchar_t* path;
  } cases[] = {
      {L"\"C:\\Program Files\\Web\\web.exe\" -osint -url \"%1\"", L"C:\\Program Files\\Web\\web.exe"},
      {L"\"C:\\Program Files\\Web\\web.exe\"", L"C:\\Program Files\\Web\\web.exe"},
      {L"C:\\windows\\system32\\winebrowser.exe -nohome", L"C:\\windows\\system32\\winebrowser.exe"},
      // The blank looked for is the first after the last backslash.
      {L"C:\\Program Files\\Web\\web.exe %1", L"C:\\Program Files\\Web\\web.exe"},
      {L"C:\\Program Files\\Web\\web.exe", L"C:\\Program Files\\Web\\web.exe"},
      {L"web.exe -url %1", L"web.exe -url %1"},
      {L"\\web.exe -url", L"\\web.exe -url"},
      {L"\"C:\\Web\\web.exe -url", L"\"C:\\Web\\web.exe -url"},
      {L"\"", L"\""},
      {L"\"\" rest", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(browser::CommandToPath(c.command), c.path) << text::WideToUtf8(c.command);
}

// What a browser program reads back as its arguments.
std::vector<std::wstring> ParseArguments(const std::wstring& parameters) {
  const std::wstring line = L"C:\\web\\web.exe " + parameters;
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &argc);
  std::vector<std::wstring> out(argv + 1, argv + argc);
  ::LocalFree(argv);
  return out;
}

TEST(BrowserChoice, TheAddressReachesABrowserAsExactlyOneArgument) {
  struct Case {
    const wchar_t* url;
    const wchar_t* received;
  } cases[] = {
      {L"http://mail.corp.example/External/Redirect.ashx?token=AB12&ReturnUrl=~%2fMail%2fDefault.aspx&lang=en",
       L"http://mail.corp.example/External/Redirect.ashx?token=AB12&ReturnUrl=~%2fMail%2fDefault.aspx&lang=en"},
      {L"http://a.example/x y --incognito", L"http://a.example/x y --incognito"},
      {L"http://a.example/\" --disable-web-security \"", L"http://a.example/%22 --disable-web-security %22"},
      {L"--renderer-cmd-prefix=calc.exe", L"%2D-renderer-cmd-prefix=calc.exe"},
      {L"http://a.example/dir\\", L"http://a.example/dir\\"},
      {L"http://a.example/\\\\", L"http://a.example/\\\\"},
      {L"http://a.example/a\tb\nc", L"http://a.example/a%09b%0Ac"},
      {L"http://a.example/-x", L"http://a.example/-x"},
  };
  for (const auto& c : cases) {
    const std::vector<std::wstring> args = ParseArguments(browser::QuoteAddressArgument(c.url));
    ASSERT_EQ(args.size(), 1u) << text::WideToUtf8(c.url);
    EXPECT_EQ(args[0], c.received) << text::WideToUtf8(c.url);
  }
}

// --- registry ---------------------------------------------------------------

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A registry key (and its tree) that the test owns: the former content is
// saved and put back at the end, so the prefix keeps what Wine installed.
class ScopedKey {
 public:
  ScopedKey(HKEY root, std::wstring subkey) : m_root(root), m_subkey(std::move(subkey)) {
    win32::UniqueKey key;
    m_existed = ::RegOpenKeyExW(m_root, m_subkey.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    if (m_existed) {
      wchar_t buffer[1024] = {};
      DWORD size = sizeof(buffer) - sizeof(wchar_t);
      m_hadValue = ::RegQueryValueExW(key.get(), nullptr, nullptr, &m_type, reinterpret_cast<BYTE*>(buffer), &size) ==
                   ERROR_SUCCESS;
      m_value = buffer;
    }
    ::RegDeleteTreeW(m_root, m_subkey.c_str());
  }
  ~ScopedKey() {
    ::RegDeleteTreeW(m_root, m_subkey.c_str());
    if (m_existed) {
      win32::UniqueKey key;
      ::RegCreateKeyExW(m_root, m_subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr);
      if (m_hadValue) SetDefault(key.get(), m_value, m_type);
    }
  }
  // Creates the key, with a default value unless value is null.
  void Set(const wchar_t* value, DWORD type = REG_SZ) {
    win32::UniqueKey key;
    ASSERT_EQ(::RegCreateKeyExW(m_root, m_subkey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    if (value) SetDefault(key.get(), value, type);
  }
  void SetNamed(const wchar_t* subkey, const wchar_t* name, const wchar_t* value) {
    win32::UniqueKey key;
    const std::wstring path = m_subkey + L"\\" + subkey;
    ASSERT_EQ(::RegCreateKeyExW(m_root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  }

 private:
  static void SetDefault(HKEY key, const std::wstring& value, DWORD type) {
    ::RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  HKEY m_root;
  std::wstring m_subkey;
  bool m_existed = false;
  bool m_hadValue = false;
  DWORD m_type = REG_SZ;
  std::wstring m_value;
};

struct AppPathKeys {
  ScopedKey userChrome{HKEY_CURRENT_USER, std::wstring(kAppPaths) + L"chrome.exe"};
  ScopedKey machineChrome{HKEY_LOCAL_MACHINE, std::wstring(kAppPaths) + L"chrome.exe"};
  ScopedKey userFirefox{HKEY_CURRENT_USER, std::wstring(kAppPaths) + L"firefox.exe"};
  ScopedKey machineFirefox{HKEY_LOCAL_MACHINE, std::wstring(kAppPaths) + L"firefox.exe"};
  ScopedKey machineIe{HKEY_LOCAL_MACHINE, std::wstring(kAppPaths) + L"IEXPLORE.EXE"};
};

TEST(BrowserLookup, AppPathsKeysPerChoice) {
  AppPathKeys keys;
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"");
  EXPECT_EQ(FindBrowserExecutable(L"firefox"), L"");
  EXPECT_EQ(FindBrowserExecutable(L"internet explorer"), L"");

  keys.machineChrome.Set(L"C:\\Machine\\chrome.exe");
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"C:\\Machine\\chrome.exe");
  keys.userChrome.Set(L"C:\\User\\chrome.exe");
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"C:\\User\\chrome.exe");

  keys.userFirefox.Set(L"C:\\User\\firefox.exe");  // only the machine's key counts
  EXPECT_EQ(FindBrowserExecutable(L"firefox"), L"");
  keys.machineFirefox.Set(L"C:\\Machine\\firefox.exe");
  EXPECT_EQ(FindBrowserExecutable(L"firefox"), L"C:\\Machine\\firefox.exe");
  keys.machineIe.Set(L"C:\\Machine\\iexplore.exe");
  EXPECT_EQ(FindBrowserExecutable(L"internet explorer"), L"C:\\Machine\\iexplore.exe");
  // The caller lower-cases; other texts have no key.
  EXPECT_EQ(FindBrowserExecutable(L"Chrome"), L"");
  EXPECT_EQ(FindBrowserExecutable(L"edge"), L"");
  EXPECT_EQ(FindBrowserExecutable(L"default"), L"");
}

TEST(BrowserLookup, AUserKeyWithoutAReadableValueEndsTheChromeLookup) {
  AppPathKeys keys;
  keys.machineChrome.Set(L"C:\\Machine\\chrome.exe");
  keys.userChrome.Set(nullptr);
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"");
  // Too long for the 260-character buffer: unreadable as well.
  keys.userChrome.Set(std::wstring(300, L'x').c_str());
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"");
  // 259 characters and the zero fit.
  const std::wstring longest = L"C:\\" + std::wstring(256, L'y');
  keys.userChrome.Set(longest.c_str());
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), longest);
}

TEST(BrowserLookup, DefaultBrowserPathFromTheHttpOpenCommand) {
  ScopedKey command(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command");
  std::wstring given = L"C:\\Kept\\as.exe";
  EXPECT_EQ(GetDefaultBrowserPath(given), L"C:\\Kept\\as.exe");

  command.Set(L"\"C:\\Program Files\\Web\\web.exe\" -osint -url \"%1\"");
  std::wstring path;
  EXPECT_EQ(GetDefaultBrowserPath(path), L"C:\\Program Files\\Web\\web.exe");
  EXPECT_EQ(path, L"C:\\Program Files\\Web\\web.exe");
  command.Set(L"C:\\Web\\web.exe %1");
  path.clear();
  EXPECT_EQ(GetDefaultBrowserPath(path), L"C:\\Web\\web.exe");
  command.Set(L"");
  path.clear();
  EXPECT_EQ(GetDefaultBrowserPath(path), L"");
}

// --- launching ----------------------------------------------------------------

// Dismisses every message box of this process while it lives and keeps their
// texts, so that a box can neither hang the test nor go unnoticed.
class BoxWatcher {
 public:
  BoxWatcher() : m_thread([this] { Run(); }) {}
  ~BoxWatcher() {
    m_stop = true;
    m_thread.join();
  }
  std::vector<std::wstring> Texts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
  }
  bool WaitFor(size_t count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Texts().size() < count && std::chrono::steady_clock::now() < end) ::Sleep(20);
    return Texts().size() >= count;
  }

 private:
  void Run() {
    while (!m_stop) {
      ::EnumWindows(
          [](HWND hwnd, LPARAM self) -> BOOL {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hwnd, &pid);
            wchar_t cls[64] = {};
            ::GetClassNameW(hwnd, cls, 64);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && wcscmp(cls, L"#32770") == 0)
              reinterpret_cast<BoxWatcher*>(self)->Dismiss(hwnd);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(this));
      ::Sleep(20);
    }
  }
  void Dismiss(HWND box) {
    wchar_t caption[256] = {}, body[1024] = {};
    ::GetWindowTextW(box, caption, 256);
    ::GetDlgItemTextW(box, 0xFFFF, body, 1024);  // a message box's text control
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_texts.push_back(std::wstring(caption) + L"|" + body);
    }
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ::PostMessageW(box, WM_CLOSE, 0, 0);
    ::Sleep(200);
  }

  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::vector<std::wstring> m_texts;
  std::thread m_thread;
};

std::wstring BinFolder() {
  wchar_t buffer[MAX_PATH];
  ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path = buffer;
  return path.substr(0, path.find_last_of(L'\\'));
}

std::string ReadLog(const std::wstring& path) {
  win32::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    file.release();
    return {};
  }
  std::string out;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) out.append(buffer, read);
  return out;
}

// Both recording browsers with fresh logs: the program registered as a
// browser or protocol handler, and Wine's system browser script.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring bin = BinFolder();
    m_recorder = bin + L"\\browser_recorder.exe";
    m_log = bin + L"\\launcher-test-browser.jsonl";
    // The script's own default log: what a Windows process sets in its
    // environment does not reach the Unix programs that winebrowser starts.
    m_unixLogUnix = std::string(DEVOVIZA_TEST_BIN_UNIX) + "/unix-browser-log.txt";
    m_unixLog = L"Z:" + text::Utf8ToWide(m_unixLogUnix);
    for (wchar_t& c : m_unixLog)
      if (c == L'/') c = L'\\';
    ::DeleteFileW(m_log.c_str());
    ::DeleteFileW(m_unixLog.c_str());
    ::SetEnvironmentVariableW(L"DEVOVIZA_BROWSER_LOG", m_log.c_str());
    m_wineBrowser.Set(nullptr);
    win32::UniqueKey key;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, KEY_WRITE, key.put());
    const std::wstring script = text::Utf8ToWide(std::string(DEVOVIZA_TEST_BIN_UNIX) + "/record-browser.sh");
    ::RegSetValueExW(key.get(), L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(script.c_str()),
                     static_cast<DWORD>((script.size() + 1) * sizeof(wchar_t)));
  }
  void TearDown() override {
    ::DeleteFileW(m_log.c_str());
    ::DeleteFileW(m_unixLog.c_str());
  }

  std::string WaitForLog(const std::wstring& path, int timeoutMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string content;
    while ((content = ReadLog(path)).empty() || content.back() != '\n') {
      if (std::chrono::steady_clock::now() >= end) return content;
      ::Sleep(50);
    }
    return content;
  }

  ScopedKey m_wineBrowser{HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser"};
  AppPathKeys m_keys;
  ScopedKey m_edge{HKEY_CLASSES_ROOT, L"microsoft-edge"};
  std::wstring m_recorder, m_log, m_unixLog;
  std::string m_unixLogUnix;
};

const wchar_t kUrl[] =
    L"http://127.0.0.1:47827/External/Redirect.ashx?token=0A1B2C&ReturnUrl=~%2fMail%2fDefault.aspx&lang=en";
const char kUrlUtf8[] =
    "http://127.0.0.1:47827/External/Redirect.ashx?token=0A1B2C&ReturnUrl=~%2fMail%2fDefault.aspx&lang=en";

TEST_F(LaunchTest, ChosenBrowserProgramGetsTheAddressAsItsOnlyArgument) {
  m_keys.userChrome.Set(m_recorder.c_str());
  BoxWatcher boxes;
  LaunchBrowser(kUrl, L"Chrome");
  const std::string log = WaitForLog(m_log);
  EXPECT_NE(log.find(std::string("\"args\": [\"") + kUrlUtf8 + "\"]"), std::string::npos) << log;
  EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(LaunchTest, AnAddressCannotSmuggleSwitchesToTheBrowser) {
  m_keys.machineFirefox.Set(m_recorder.c_str());
  BoxWatcher boxes;
  LaunchBrowser(L"http://a.example/\" -profile \"C:\\evil", L"firefox");
  const std::string log = WaitForLog(m_log);
  EXPECT_NE(log.find("\"args\": [\"http://a.example/%22 -profile %22C:\\\\evil\"]"), std::string::npos) << log;
}

TEST_F(LaunchTest, DefaultChoicesAndMissingBrowsersGoToTheSystemHandler) {
  for (const wchar_t* choice : {L"Default", L"Default browser", L"Chrome", L" Edge"}) {
    ::DeleteFileW(m_unixLog.c_str());
    BoxWatcher boxes;
    LaunchBrowser(kUrl, choice);
    EXPECT_EQ(WaitForLog(m_unixLog), std::string(kUrlUtf8) + "\n") << text::WideToUtf8(choice);
    EXPECT_TRUE(boxes.Texts().empty());
  }
  // A user key without a value: the machine's Chrome is not tried.
  m_keys.machineChrome.Set(m_recorder.c_str());
  m_keys.userChrome.Set(nullptr);
  ::DeleteFileW(m_unixLog.c_str());
  LaunchBrowser(kUrl, L"Chrome");
  EXPECT_EQ(WaitForLog(m_unixLog), std::string(kUrlUtf8) + "\n");
  EXPECT_EQ(ReadLog(m_log), "");
}

TEST_F(LaunchTest, EdgeGetsTheProtocolAddressAndFallsBackWithoutIt) {
  m_edge.Set(L"URL:microsoft-edge");
  m_edge.SetNamed(L"", L"URL Protocol", L"");
  m_edge.SetNamed(L"shell\\open\\command", nullptr, (L"\"" + m_recorder + L"\" \"%1\"").c_str());
  {
    BoxWatcher boxes;
    LaunchBrowser(kUrl, L"EDGE");
    const std::string log = WaitForLog(m_log);
    EXPECT_NE(log.find(std::string("\"args\": [\"microsoft-edge:") + kUrlUtf8 + "\"]"), std::string::npos) << log;
    EXPECT_TRUE(boxes.Texts().empty());
  }
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"microsoft-edge");
  {
    BoxWatcher boxes;
    LaunchBrowser(kUrl, L"Edge");
    EXPECT_EQ(WaitForLog(m_unixLog), std::string(kUrlUtf8) + "\n");
    EXPECT_TRUE(boxes.Texts().empty());
  }
}

TEST_F(LaunchTest, AFoundProgramThatCannotStartIsReportedWithTheDefaultBrowser) {
  ScopedKey command(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command");
  command.Set(L"\"C:\\Web\\default-web.exe\" -url \"%1\"");
  m_keys.userChrome.Set(L"C:\\nowhere\\chrome.exe");
  BoxWatcher boxes;
  LaunchBrowser(kUrl, L"chrome");
  ASSERT_TRUE(boxes.WaitFor(1, 5000));
  EXPECT_EQ(boxes.Texts()[0], win32::AppTitle() + L"|ShellExecute error = 2, C:\\Web\\default-web.exe");
  EXPECT_EQ(ReadLog(m_unixLog), "");  // no second attempt
}

}  // namespace
