// The browser launcher against Wine's real registry and shell: the choice,
// the "App Paths" lookup, the default browser's path, and what the recording
// browsers (tests/e2e/recorder) are actually given.
#include "pages/browser_launcher.h"

#include <windows.h>
// The shell needs the base types first.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <vector>

#include "common/files.h"
#include "common/message_boxes.h"
#include "common/registry.h"
#include "common/wait.h"
#include "core/text.h"
#include "win32/resources.h"

namespace {

using browser::Route;

// Checks the way from a configured browser name to a started program, in three stages. The first
// tests feed tables of texts to the pure string functions; the lookup tests then write registry
// keys and read back the path found. The LaunchTest cases call LaunchBrowser for real and learn
// what was started from two logs, one written by the recorder program and one by the script behind
// Wine's system browser. Since the browsers run as separate processes, those cases wait for a
// complete log line before they compare, and SetUp deletes both logs so that no earlier launch can
// satisfy a wait.
TEST(BrowserChoice, OnlyTheFourKeysInAnyCaseChooseABrowser) {
  // Apart from letter case the text must match exactly: a blank before or after Edge, or a doubled
  // one inside Internet Explorer, is enough to send the choice to the system handler.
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

// A quoted command gives the text between its first two quotes. An unquoted one is cut at a blank,
// but only behind a folder part, so the blank in "Program Files" does no harm. Where no such cut
// is possible the command comes back whole: no backslash, one only at the very start, or an
// opening quote that is never closed.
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
  // CommandLineToArgvW reads the first word as the program name, under different quoting rules, so
  // a name is put in front to have the parameters read as real arguments.
  const std::wstring line = L"C:\\web\\web.exe " + parameters;
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(line.c_str(), &argc);
  // Skips that program name and copies the rest, because the strings lie in the block freed next.
  std::vector<std::wstring> out(argv + 1, argv + argc);
  ::LocalFree(argv);
  return out;
}

// Blanks may stay, since the argument is quoted, but a quote, which could end it early, arrives as
// %22. Tab and line feed become %09 and %0A. A hyphen is encoded as %2D only at the very start,
// where a browser would take the text for a switch. Backslashes at the end must come back in the
// same number, although before a closing quote they would normally count as escapes.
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
    // Stops here on a wrong count, as args[0] below needs an element to exist.
    ASSERT_EQ(args.size(), 1u) << text::WideToUtf8(c.url);
    EXPECT_EQ(args[0], c.received) << text::WideToUtf8(c.url);
  }
}

// --- registry ---------------------------------------------------------------

constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

using testreg::ScopedKey;

// Chrome and Firefox get a key in both hives so that the tests can tell which one is consulted and
// which wins; the tests count on finding none of them filled at the start.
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
  // The machine's value is still set, so this shows that the user's key takes precedence for
  // Chrome.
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
  // Edge is not looked up here; LaunchBrowser reaches it through the microsoft-edge protocol.
  EXPECT_EQ(FindBrowserExecutable(L"edge"), L"");
  EXPECT_EQ(FindBrowserExecutable(L"default"), L"");
}

TEST(BrowserLookup, AUserKeyWithoutAReadableValueEndsTheChromeLookup) {
  AppPathKeys keys;
  keys.machineChrome.Set(L"C:\\Machine\\chrome.exe");
  // The key exists but has no default value. The machine's path is still there, so an empty result
  // proves that the lookup does not go on to it.
  keys.userChrome.Set(nullptr);
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"");
  // Too long for the 260-character buffer: unreadable as well.
  keys.userChrome.Set(std::wstring(300, L'x').c_str());
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), L"");
  // 259 characters and the zero fit.
  const std::wstring longest = L"C:\\" + std::wstring(256, L'y');
  // The drive prefix is 3 characters, and 3 + 256 = 259, which with the closing zero fills the
  // buffer exactly.
  keys.userChrome.Set(longest.c_str());
  EXPECT_EQ(FindBrowserExecutable(L"chrome"), longest);
}

TEST(BrowserLookup, DefaultBrowserPathFromTheHttpOpenCommand) {
  ScopedKey command(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command");
  std::wstring given = L"C:\\Kept\\as.exe";
  // Without a command to read, the string passed in is returned unchanged.
  EXPECT_EQ(GetDefaultBrowserPath(given), L"C:\\Kept\\as.exe");

  command.Set(L"\"C:\\Program Files\\Web\\web.exe\" -osint -url \"%1\"");
  std::wstring path;
  EXPECT_EQ(GetDefaultBrowserPath(path), L"C:\\Program Files\\Web\\web.exe");
  EXPECT_EQ(path, L"C:\\Program Files\\Web\\web.exe");
  command.Set(L"C:\\Web\\web.exe %1");
  // Because a failed lookup returns the string it was given, the previous result is cleared; left
  // in place, it could pass for a new one.
  path.clear();
  EXPECT_EQ(GetDefaultBrowserPath(path), L"C:\\Web\\web.exe");
  command.Set(L"");
  path.clear();
  EXPECT_EQ(GetDefaultBrowserPath(path), L"");
}

// --- launching ----------------------------------------------------------------

// Both recording browsers with fresh logs: the program registered as a
// browser or protocol handler, and Wine's system browser script.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring bin = testutil::BinFolder();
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
    const std::wstring script = text::Utf8ToWide(std::string(DEVOVIZA_TEST_BIN_UNIX) + "/record-browser.sh");
    // winebrowser takes the programs it tries from this value, so addresses left to the system
    // handler end up in the script's log.
    m_wineBrowser.SetNamed(L"", L"Browsers", script.c_str());
  }
  void TearDown() override {
    ::DeleteFileW(m_log.c_str());
    ::DeleteFileW(m_unixLog.c_str());
  }

  // The log once a whole line is in it (what there is when the time runs out).
  std::string WaitForLog(const std::wstring& path, int timeoutMs = 20000) {
    std::string content;
    // The writer is another process, so the file may be missing or hold half a line; the final
    // line feed marks a finished entry. The empty check must come first, as back() needs at least
    // one character.
    testutil::WaitUntil([&] { return !(content = testutil::ReadSharedFile(path)).empty() && content.back() == '\n'; },
                        timeoutMs);
    return content;
  }

  ScopedKey m_wineBrowser{HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser"};
  AppPathKeys m_keys;
  ScopedKey m_edge{HKEY_CLASSES_ROOT, L"microsoft-edge"};
  std::wstring m_recorder, m_log, m_unixLog;
  std::string m_unixLogUnix;
};

// Must stay the same text as kUrlUtf8, which is compared with the logs. The & and the %2f show
// whether anything on the way splits or decodes the address.
const wchar_t kUrl[] =
    L"http://127.0.0.1:47827/External/Redirect.ashx?token=0A1B2C&ReturnUrl=~%2fMail%2fDefault.aspx&lang=en";
const char kUrlUtf8[] =
    "http://127.0.0.1:47827/External/Redirect.ashx?token=0A1B2C&ReturnUrl=~%2fMail%2fDefault.aspx&lang=en";

TEST_F(LaunchTest, ChosenBrowserProgramGetsTheAddressAsItsOnlyArgument) {
  m_keys.userChrome.Set(m_recorder.c_str());
  testutil::MessageBoxCatcher boxes;
  LaunchBrowser(kUrl, L"Chrome");
  const std::string log = WaitForLog(m_log);
  // The bracket directly after the closing quote makes the match fail if a second argument
  // follows.
  EXPECT_NE(log.find(std::string("\"args\": [\"") + kUrlUtf8 + "\"]"), std::string::npos) << log;
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LaunchTest, AnAddressCannotSmuggleSwitchesToTheBrowser) {
  m_keys.machineFirefox.Set(m_recorder.c_str());
  testutil::MessageBoxCatcher boxes;
  LaunchBrowser(L"http://a.example/\" -profile \"C:\\evil", L"firefox");
  const std::string log = WaitForLog(m_log);
  // Both quotes of the address arrive as %22. The single backslash is doubled by the JSON log and
  // once more by this literal, hence four.
  EXPECT_NE(log.find("\"args\": [\"http://a.example/%22 -profile %22C:\\\\evil\"]"), std::string::npos) << log;
}

TEST_F(LaunchTest, DefaultChoicesAndMissingBrowsersGoToTheSystemHandler) {
  // Chrome belongs in this list because no App Paths key has been set yet, so its lookup finds
  // nothing.
  for (const wchar_t* choice : {L"Default", L"Default browser", L"Chrome", L" Edge"}) {
    ::DeleteFileW(m_unixLog.c_str());
    testutil::MessageBoxCatcher boxes;
    LaunchBrowser(kUrl, choice);
    // Comparing the whole log, not searching it, also shows that the address was handed over
    // exactly once.
    EXPECT_EQ(WaitForLog(m_unixLog), std::string(kUrlUtf8) + "\n") << text::WideToUtf8(choice);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  // A user key without a value: the machine's Chrome is not tried.
  m_keys.machineChrome.Set(m_recorder.c_str());
  m_keys.userChrome.Set(nullptr);
  ::DeleteFileW(m_unixLog.c_str());
  LaunchBrowser(kUrl, L"Chrome");
  EXPECT_EQ(WaitForLog(m_unixLog), std::string(kUrlUtf8) + "\n");
  // Read only after the system handler's entry has arrived; an empty log means the recorder under
  // the machine's key was not started.
  EXPECT_EQ(testutil::ReadSharedFile(m_log), "");
}

TEST_F(LaunchTest, EdgeGetsTheProtocolAddressAndFallsBackWithoutIt) {
  // These three values register the recorder as the handler of microsoft-edge addresses: the "URL
  // Protocol" value marks the key as a protocol, and %1 in the command receives the full address
  // with its prefix.
  m_edge.Set(L"URL:microsoft-edge");
  m_edge.SetNamed(L"", L"URL Protocol", L"");
  m_edge.SetNamed(L"shell\\open\\command", nullptr, (L"\"" + m_recorder + L"\" \"%1\"").c_str());
  {
    testutil::MessageBoxCatcher boxes;
    LaunchBrowser(kUrl, L"EDGE");
    const std::string log = WaitForLog(m_log);
    EXPECT_NE(log.find(std::string("\"args\": [\"microsoft-edge:") + kUrlUtf8 + "\"]"), std::string::npos) << log;
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  ::RegDeleteTreeW(HKEY_CLASSES_ROOT, L"microsoft-edge");
  {
    testutil::MessageBoxCatcher boxes;
    LaunchBrowser(kUrl, L"Edge");
    // With the protocol key deleted, the plain address arrives, without the microsoft-edge:
    // prefix.
    EXPECT_EQ(WaitForLog(m_unixLog), std::string(kUrlUtf8) + "\n");
    EXPECT_TRUE(boxes.Boxes().empty());
  }
}

TEST_F(LaunchTest, AFoundProgramThatCannotStartIsReportedWithTheDefaultBrowser) {
  ScopedKey command(HKEY_CLASSES_ROOT, L"http\\shell\\open\\command");
  // Gives the error text a known path to name; this program is not meant to run.
  command.Set(L"\"C:\\Web\\default-web.exe\" -url \"%1\"");
  // The lookup succeeds, as it does not check that the file exists, and only the start fails. That
  // separates this case from a browser with no key, which goes to the system handler silently.
  m_keys.userChrome.Set(L"C:\\nowhere\\chrome.exe");
  testutil::MessageBoxCatcher boxes;
  LaunchBrowser(kUrl, L"chrome");
  // Boxes()[0] is read next, so the test must stop if no box came.
  ASSERT_TRUE(boxes.WaitFor(1, 5000));
  EXPECT_EQ(boxes.Boxes()[0].caption, win32::AppTitle());
  // Error 2 is "file not found" and concerns chrome.exe, yet the path shown is the default
  // browser's, reduced from the command above to the program alone.
  EXPECT_EQ(boxes.Boxes()[0].text, L"ShellExecute error = 2, C:\\Web\\default-web.exe");
  EXPECT_EQ(testutil::ReadSharedFile(m_unixLog), "");  // no second attempt
}

}  // namespace
