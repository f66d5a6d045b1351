// The simulator's control routes and request log over WinINet, and a
// browser-like fetch that follows redirects with cookies.
#include "common/sim_control.h"

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <stdexcept>

#include "core/text.h"

namespace sim {
namespace {

// Talks to a local simulator over HTTP for the tests. Control sends a single request, and the
// setters go through MustSucceed, which turns any status but 200 into an exception; Last and Log
// make the same check themselves. JSON is put together and picked apart as plain text, which
// relies on the simulator's exact spacing. Fetch works apart from this, opening any address the
// way a browser would, and Meta reads values out of the page it returns. WinINet handles are held
// in a small owner, so early returns close them.
struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET value) : h(value) {}
  ~InternetHandle() {
    if (h) ::InternetCloseHandle(h);
  }
  // A copy would close the same handle a second time.
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

std::wstring Env(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  return value ? value : L"";
}

// Reads until a call succeeds with zero bytes, which marks the end of the answer. A failing read
// ends the loop too, with the bytes received so far.
std::string ReadAll(HINTERNET request) {
  std::string body;
  char buffer[16384];
  DWORD got = 0;
  while (::InternetReadFile(request, buffer, sizeof buffer, &got) && got > 0) body.append(buffer, got);
  return body;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    // Quotes and backslashes get a backslash, so a"b becomes "a\"b". Other characters pass
    // unchanged, so callers should give text without control characters.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::wstring Url() { return Env(L"DEVOVIZA_SIM_URL"); }
std::wstring DeadUrl() { return Env(L"DEVOVIZA_SIM_DEAD_URL"); }

int Control(const wchar_t* method, const std::wstring& nameAndQuery, const std::string& json, std::string* body) {
  std::wstring base = Url();
  size_t colon = base.rfind(L':');
  if (base.empty() || colon == std::wstring::npos) return 0;
  INTERNET_PORT port = static_cast<INTERNET_PORT>(std::wcstoul(base.c_str() + colon + 1, nullptr, 10));
  InternetHandle session(::InternetOpenW(L"sim-control", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  InternetHandle connection(
      ::InternetConnectW(session.h, L"127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  std::wstring object = L"/_sim/" + nameAndQuery;
  InternetHandle request(::HttpOpenRequestW(connection.h, method, object.c_str(), nullptr, nullptr, nullptr,
                                            INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  // One check serves all three opens, since a null session or connection makes the next open fail
  // as well. On this and the other returns of 0, body is left untouched.
  if (!request.h) return 0;
  const wchar_t headers[] = L"Content-Type: application/json\r\n";
  // The length -1 tells WinINet to measure the zero-terminated headers itself. The call is
  // synchronous, so json need only live until it returns.
  if (!::HttpSendRequestW(request.h, headers, static_cast<DWORD>(-1), const_cast<char*>(json.data()),
                          static_cast<DWORD>(json.size())))
    return 0;
  DWORD status = 0, size = sizeof status;
  ::HttpQueryInfoW(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
  std::string answer = ReadAll(request.h);
  if (body) *body = answer;
  return static_cast<int>(status);
}

static void MustSucceed(const wchar_t* method, const std::wstring& name, const std::string& json = {}) {
  std::string body;
  // An unreachable simulator gives status 0 and an empty body, so the exception text then ends
  // after "failed: ".
  int status = Control(method, name, json, &body);
  if (status != 200) throw std::runtime_error("simulator control " + Narrow(name) + " failed: " + body);
}

void Reset() { MustSucceed(L"POST", L"reset"); }

void AddAccount(const std::string& user, const std::string& password) {
  MustSucceed(L"POST", L"accounts", "{\"user\": " + JsonString(user) + ", \"password\": " + JsonString(password) + "}");
}

void SetFault(const std::string& route, const std::string& mode, const std::string& options) {
  // The options go in unescaped after a comma, so they must be complete JSON members without
  // braces or a leading comma: "\"seconds\": 40" ends up as {"route": ..., "mode": ..., "seconds":
  // 40}.
  MustSucceed(L"POST", L"fault",
              "{\"route\": " + JsonString(route) + ", \"mode\": " + JsonString(mode) +
                  (options.empty() ? "" : ", " + options) + "}");
}

void SetAnswer(const std::string& route, int status, const std::string& contentType, const std::string& body) {
  // Base64 lets the body hold any bytes, zeros and invalid UTF-8 included, which JsonString would
  // pass into the JSON as they are.
  std::string options = "\"status\": " + std::to_string(status) + ", \"body_b64\": " + JsonString(Base64(body));
  if (!contentType.empty()) options += ", \"content_type\": " + JsonString(contentType);
  SetFault(route, "custom", options);
}

void ClearFaults() { MustSucceed(L"DELETE", L"fault"); }

std::string Last(const std::string& route, const std::string& field) {
  std::string body;
  // Both names enter the query without percent-encoding, so they must be free of characters such
  // as & or spaces.
  std::wstring name = L"last?route=" + text::Utf8ToWide(route) + L"&field=" + text::Utf8ToWide(field);
  if (Control(L"GET", name, {}, &body) != 200) throw std::runtime_error("no request of " + route + " logged");
  return body;
}

int Fetch(const std::wstring& url, std::string& body) {
  InternetHandle session(::InternetOpenW(L"test-browser", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  InternetHandle request(
      ::InternetOpenUrlW(session.h, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  // Zero means no answer came, and body keeps its old content. An HTTP error status still returns
  // with its page.
  if (!request.h) return 0;
  DWORD status = 0, size = sizeof status;
  ::HttpQueryInfoW(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
  body = ReadAll(request.h);
  return static_cast<int>(status);
}

std::string Meta(const std::string& page, const std::string& name) {
  std::string marker = "<meta name=\"" + name + "\" content=\"";
  size_t at = page.find(marker);
  // A readable placeholder instead of an empty string, so a failed comparison shows which tag was
  // missing.
  if (at == std::string::npos) return "(no " + name + ")";
  at += marker.size();
  return page.substr(at, page.find('"', at) - at);
}

std::string Base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form a 24-bit number that is cut into four 6-bit digits. The casts keep bytes
    // from 0x80 up from being sign-extended over their neighbours.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Two left-over bytes give three digits and one "=": "Hi" is 0x486900, digits 18, 6 and 36,
    // hence "SGk=". A single byte gives two digits and two "=".
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string Narrow(const std::wstring& wide) { return text::WideToUtf8(wide); }

namespace {

// The JSON string that follows "key": in text (the first one), unescaped for
// the ASCII texts the tests use; "" when absent or null.
std::string StringValue(const std::string& text, const std::string& key) {
  // The opening quote is part of the marker, so a null or a number after the key does not match.
  // The single space after the colon is required.
  const std::string marker = "\"" + key + "\": \"";
  size_t i = text.find(marker);
  if (i == std::string::npos) return {};
  std::string value;
  for (i += marker.size(); i < text.size() && text[i] != '"'; ++i) {
    // Skipping the backslash takes the next character literally, so an escaped quote does not end
    // the value.
    if (text[i] == '\\' && i + 1 < text.size()) ++i;
    value += text[i];
  }
  return value;
}

}  // namespace

std::vector<TLoggedRequest> Log(const std::string& route) {
  std::string json;
  if (Control(L"GET", L"log", {}, &json) != 200) throw std::runtime_error("the simulator's log is unreadable");
  // Each entry is an object that begins with its "method"; the nested query
  // and header objects come after the fields read here.
  std::vector<TLoggedRequest> log;
  const std::string start = "{\"method\": ";
  // Slices the text from one entry's start to the next, the last one running to the end. Quotes
  // inside JSON strings are escaped, so logged text cannot pass for a new entry.
  for (size_t at = json.find(start); at != std::string::npos;) {
    const size_t next = json.find(start, at + 1);
    const std::string entry = json.substr(at, next == std::string::npos ? std::string::npos : next - at);
    TLoggedRequest r;
    r.m_strRoute = StringValue(entry, "route");
    r.m_strTarget = StringValue(entry, "target");
    r.m_strAuthPlain = StringValue(entry, "auth_plain");
    r.m_strCheckFlag = StringValue(entry, "checkflag");
    r.m_strTick = StringValue(entry, "tick");
    // With "kim@x|123" this gives "kim@x". Without a bar, find returns npos and the whole text is
    // taken.
    r.m_strUser = r.m_strAuthPlain.substr(0, r.m_strAuthPlain.find('|'));
    if (route.empty() || r.m_strRoute == route) log.push_back(std::move(r));
    at = next;
  }
  return log;
}

}  // namespace sim
