// The connection test's hand-over to the dialog: only the result of the test
// still wanted is shown; a test given up (by Abandon or a newer Start) and a
// WM_TEST_DONE whose lParam no test posted, as another process could send,
// change nothing. Against silent servers of the test's own that end their
// connections when told, so the order of the results is the test's.
#include "pages/connection_test.h"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <string>
#include <vector>

#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/resources.h"

namespace {

// Listens on 127.0.0.1 and never answers; Release closes every connection,
// which ends the request that waits on it at once.
class CSilentServer {
 public:
  CSilentServer() {
    m_hListen = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (m_hListen == INVALID_SOCKET || ::bind(m_hListen, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_hListen, 4) != 0 || ::getsockname(m_hListen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no listening socket: " << ::WSAGetLastError();
      return;
    }
    m_strUrl = L"http://127.0.0.1:" + std::to_wstring(::ntohs(address.sin_port));
  }
  ~CSilentServer() { Release(); }
  CSilentServer(const CSilentServer&) = delete;
  CSilentServer& operator=(const CSilentServer&) = delete;

  const std::wstring& Url() const { return m_strUrl; }

  // Takes the connection a request made (waiting for it up to 10 s) and
  // closes it with the listening socket.
  void Release() {
    if (m_hListen == INVALID_SOCKET) return;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(m_hListen, &ready);
    timeval wait{10, 0};
    if (::select(0, &ready, nullptr, nullptr, &wait) == 1) {
      const SOCKET connection = ::accept(m_hListen, nullptr, nullptr);
      if (connection != INVALID_SOCKET) ::closesocket(connection);
    }
    ::closesocket(m_hListen);
    m_hListen = INVALID_SOCKET;
  }

 private:
  SOCKET m_hListen = INVALID_SOCKET;
  std::wstring m_strUrl;
};

class ConnectionTestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  static void TearDownTestSuite() { ::WSACleanup(); }

  // A window with the Test button and its result text, as the page and the
  // account dialog have them; WM_TEST_DONE is posted to it.
  void SetUp() override {
    m_hDialog = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    ::CreateWindowExW(0, L"BUTTON", L"Test", WS_CHILD | WS_VISIBLE, 0, 0, 80, 20, m_hDialog,
                      reinterpret_cast<HMENU>(IDC_TEST), nullptr, nullptr);
    ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 30, 280, 20, m_hDialog,
                      reinterpret_cast<HMENU>(IDC_TEST_RESULT), nullptr, nullptr);
  }
  void TearDown() override {
    ::DestroyWindow(m_hDialog);
    DestroyConfig();
  }

  TLoginConfig Login(const std::wstring& url) {
    TLoginConfig login;
    login.m_strURL = url;
    login.m_strUser = L"kim@veltaro.example";
    login.m_strPassword = L"pw";
    return login;
  }

  // The lParam of the next WM_TEST_DONE that reaches the window (-1 when none
  // comes within 15 s).
  LPARAM NextDone() {
    const ULONGLONG end = ::GetTickCount64() + 15000;
    MSG msg;
    while (!::PeekMessageW(&msg, m_hDialog, WM_TEST_DONE, WM_TEST_DONE, PM_REMOVE)) {
      if (::GetTickCount64() >= end) return -1;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
    }
    return msg.lParam;
  }

  std::wstring ResultText() const {
    wchar_t text[512] = {};
    ::GetDlgItemTextW(m_hDialog, IDC_TEST_RESULT, text, 512);
    return text;
  }
  bool ButtonEnabled() const { return ::IsWindowEnabled(::GetDlgItem(m_hDialog, IDC_TEST)) != FALSE; }

  HWND m_hDialog = nullptr;
};

TEST_F(ConnectionTestTest, OnlyTheLatestTestsResultIsShown) {
  const std::wstring running = win32::LoadResString(IDS_TEST_RUNNING);
  CSilentServer first, second;
  CConnectionTest test;
  ASSERT_TRUE(test.Start(m_hDialog, Login(first.Url())));
  test.ShowRunning(m_hDialog);
  ASSERT_TRUE(test.Start(m_hDialog, Login(second.Url())));
  EXPECT_EQ(ResultText(), running);
  EXPECT_FALSE(ButtonEnabled());

  first.Release();
  const LPARAM givenUp = NextDone();
  ASSERT_NE(givenUp, -1) << "the first test's thread posts its result too";
  test.OnDone(m_hDialog, givenUp);
  EXPECT_EQ(ResultText(), running) << "the first test was given up by the second";
  EXPECT_FALSE(ButtonEnabled());
  EXPECT_TRUE(test.IsRunning());

  second.Release();
  const LPARAM latest = NextDone();
  ASSERT_NE(latest, -1);
  test.OnDone(m_hDialog, latest);
  EXPECT_EQ(ResultText(), win32::LoadResString(IDS_TEST_UNREACHABLE));
  EXPECT_TRUE(ButtonEnabled());
  EXPECT_FALSE(test.IsRunning());

  // The same message once more (the record is gone) is nobody's.
  ::SetDlgItemTextW(m_hDialog, IDC_TEST_RESULT, L"unchanged");
  test.OnDone(m_hDialog, latest);
  EXPECT_EQ(ResultText(), L"unchanged");
}

TEST_F(ConnectionTestTest, AnAbandonedTestsResultIsDropped) {
  CSilentServer server;
  CConnectionTest test;
  ASSERT_TRUE(test.Start(m_hDialog, Login(server.Url())));
  test.ShowRunning(m_hDialog);
  test.Abandon();
  EXPECT_FALSE(test.IsRunning());
  server.Release();
  const LPARAM late = NextDone();
  ASSERT_NE(late, -1);
  test.OnDone(m_hDialog, late);
  EXPECT_EQ(ResultText(), win32::LoadResString(IDS_TEST_RUNNING));
}

// What another process could post: numbers, and an address of something laid
// out as a result record would be, for each number a test could have.
TEST_F(ConnectionTestTest, AForgedResultChangesNothing) {
  struct TLookalike {
    unsigned m_nNumber;
    std::wstring m_strText;
  };
  std::vector<TLookalike> lookalikes;
  for (unsigned number = 0; number < 4; ++number) lookalikes.push_back({number, L"forged"});

  CSilentServer server;
  CConnectionTest test;
  ASSERT_TRUE(test.Start(m_hDialog, Login(server.Url())));
  test.ShowRunning(m_hDialog);
  // The lookalikes first: code that trusts them fails here rather than crash
  // on the numbers.
  std::vector<LPARAM> forged;
  for (TLookalike& lookalike : lookalikes) forged.push_back(reinterpret_cast<LPARAM>(&lookalike));
  forged.insert(forged.end(), {0, 1, 0x7fff0000, reinterpret_cast<LPARAM>(&server)});
  for (LPARAM lParam : forged) {
    ::PostMessageW(m_hDialog, WM_TEST_DONE, 1, lParam);
    ASSERT_EQ(NextDone(), lParam);
    test.OnDone(m_hDialog, lParam);
    ASSERT_EQ(ResultText(), win32::LoadResString(IDS_TEST_RUNNING)) << "lParam " << lParam;
    ASSERT_FALSE(ButtonEnabled());
  }

  // The real result still comes through.
  server.Release();
  const LPARAM real = NextDone();
  ASSERT_NE(real, -1);
  test.OnDone(m_hDialog, real);
  EXPECT_EQ(ResultText(), win32::LoadResString(IDS_TEST_UNREACHABLE));
  EXPECT_TRUE(ButtonEnabled());
}

}  // namespace
