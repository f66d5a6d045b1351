#include "worker_support.h"

#include <wininet.h>

#include <cstdlib>

#include "core/text.h"

namespace workers_test {

namespace {

const char* Name(UINT message) {
  switch (message) {
    case WM_APP + 11:
      return "SUMMARY";
    case WM_APP + 12:
      return "BEGIN";
    case WM_APP + 13:
      return "END";
    case WM_APP + 14:
      return "NEWVERSION";
    default:
      return "OTHER";
  }
}

}  // namespace

MessageSink::MessageSink() {
  m_hWnd = ::CreateWindowExW(0, L"STATIC", L"worker messages", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
}

MessageSink::~MessageSink() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  Drain();
}

void MessageSink::Drain() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message >= WM_APP && msg.message <= WM_APP + 20) {
      Received r{msg.message, ::GetTickCount64(), nullptr};
      if (msg.message == WM_APP + 11) r.m_pAnswer = PostedSummaryAnswers().Take(msg.lParam);
      m_received.push_back(std::move(r));
    } else {
      ::DispatchMessageW(&msg);
    }
  }
}

bool MessageSink::WaitFor(UINT message, DWORD timeoutMs) {
  const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
  for (;;) {
    Drain();
    for (; m_nSeen < m_received.size(); ++m_nSeen) {
      if (m_received[m_nSeen].m_nMessage == message) {
        ++m_nSeen;
        return true;
      }
    }
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
}

void MessageSink::PumpFor(DWORD ms) {
  const ULONGLONG deadline = ::GetTickCount64() + ms;
  for (;;) {
    Drain();
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) break;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
  }
  m_nSeen = m_received.size();
}

std::string MessageSink::Sequence() const {
  std::string s;
  for (const Received& r : m_received) s += std::string(s.empty() ? "" : " ") + Name(r.m_nMessage);
  return s;
}

const MessageSink::Received* MessageSink::Last(UINT message) const {
  for (auto it = m_received.rbegin(); it != m_received.rend(); ++it)
    if (it->m_nMessage == message) return &*it;
  return nullptr;
}

std::wstring Sim::BaseUrl() {
  const char* url = std::getenv("DEVOVIZA_SIM_URL");
  return url ? text::Utf8ToWide(url) : std::wstring();
}

std::wstring Sim::DeadUrl() {
  const char* url = std::getenv("DEVOVIZA_SIM_DEAD_URL");
  return url ? text::Utf8ToWide(url) : std::wstring(L"http://127.0.0.1:1");
}

std::string Sim::Call(const wchar_t* verb, const std::wstring& route, const std::string& json) {
  const std::wstring url = BaseUrl();
  if (url.empty()) return {};
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof(parts);
  wchar_t host[256] = {};
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  if (!::InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return {};
  std::string body;
  HINTERNET session = ::InternetOpenW(L"worker-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
  HINTERNET connection =
      session ? ::InternetConnectW(session, host, parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0) : nullptr;
  const std::wstring path = L"/_sim/" + route;
  HINTERNET request = connection ? ::HttpOpenRequestW(connection, verb, path.c_str(), nullptr, nullptr, nullptr,
                                                      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                                 : nullptr;
  const wchar_t headers[] = L"Content-Type: application/json\r\n";
  if (request && ::HttpSendRequestW(request, headers, static_cast<DWORD>(-1), const_cast<char*>(json.data()),
                                    static_cast<DWORD>(json.size()))) {
    DWORD status = 0, size = sizeof(status);
    ::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    char buffer[8192];
    DWORD read = 0;
    while (::InternetReadFile(request, buffer, sizeof(buffer), &read) && read > 0) body.append(buffer, read);
    if (status != 200) body.clear();
  }
  if (request) ::InternetCloseHandle(request);
  if (connection) ::InternetCloseHandle(connection);
  if (session) ::InternetCloseHandle(session);
  return body;
}

bool Sim::AddAccount(const std::string& user, const std::string& password) {
  return !Call(L"POST", L"accounts", "{\"user\": \"" + user + "\", \"password\": \"" + password + "\"}").empty();
}

bool Sim::SetFault(const std::string& route, const std::string& mode, const std::string& extra) {
  return !Call(L"POST", L"fault", "{\"route\": \"" + route + "\", \"mode\": \"" + mode + "\"" + extra + "}").empty();
}

namespace {

// The JSON string that follows "key": in text (the first one), unescaped for
// the ASCII texts the tests use; "" when absent or null.
std::string StringValue(const std::string& text, const std::string& key) {
  const std::string marker = "\"" + key + "\": \"";
  size_t i = text.find(marker);
  if (i == std::string::npos) return {};
  std::string value;
  for (i += marker.size(); i < text.size() && text[i] != '"'; ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return value;
}

}  // namespace

std::vector<TLoggedRequest> Sim::Log() {
  // Each entry is an object that begins with its "method"; the nested query
  // and header objects come after the fields read here, except the query.
  const std::string json = Call(L"GET", L"log");
  std::vector<TLoggedRequest> log;
  const std::string start = "{\"method\": ";
  for (size_t at = json.find(start); at != std::string::npos;) {
    const size_t next = json.find(start, at + 1);
    const std::string entry = json.substr(at, next == std::string::npos ? std::string::npos : next - at);
    TLoggedRequest r;
    r.m_strRoute = StringValue(entry, "route");
    r.m_strTarget = StringValue(entry, "target");
    r.m_strAuthPlain = StringValue(entry, "auth_plain");
    r.m_strCheckFlag = StringValue(entry, "checkflag");
    r.m_strTick = StringValue(entry, "tick");
    r.m_strUser = r.m_strAuthPlain.substr(0, r.m_strAuthPlain.find('|'));
    log.push_back(std::move(r));
    at = next;
  }
  return log;
}

std::vector<TLoggedRequest> Sim::Log(const std::string& route) {
  std::vector<TLoggedRequest> all = Log(), some;
  for (auto& r : all)
    if (r.m_strRoute == route) some.push_back(std::move(r));
  return some;
}

}  // namespace workers_test
