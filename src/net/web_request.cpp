// The request client over raw WinINet. Every call owns its session and keeps a
// hard deadline: WinINet's own time-outs bound each blocking step (and are
// re-armed to the time left before every wait), redirects are followed here so
// that a redirect loop or a slow chain cannot outlast the deadline, and the
// body is read only as far as InternetQueryDataAvailable says it has arrived,
// since a read of more bytes than have arrived ignores the receive time-out.
#include "net/web_request.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>

#include "core/credential_cipher.h"
#include "core/text.h"
#include "win32/handles.h"

namespace {

inline void CloseInternetHandle(HINTERNET h) { ::InternetCloseHandle(h); }
using UniqueInternet = win32::Unique<HINTERNET, &CloseInternetHandle>;

constexpr wchar_t kUserAgent[] = L"DeVoviza";
constexpr DWORD_PTR kContext = 1;
constexpr DWORD kPieceBytes = 8192;
constexpr int kMaxRedirects = 10;

class CDeadline {
 public:
  explicit CDeadline(ULONGLONG ms) : m_end(::GetTickCount64() + ms) {}
  // Milliseconds left, at least 1 while time remains, 0 once it has passed.
  DWORD Left() const {
    ULONGLONG now = ::GetTickCount64();
    return now >= m_end ? 0 : static_cast<DWORD>(m_end - now);
  }

 private:
  ULONGLONG m_end;
};

void SetTimeouts(HINTERNET h, DWORD connectMs, DWORD ioMs) {
  ::InternetSetOptionW(h, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
  ::InternetSetOptionW(h, INTERNET_OPTION_SEND_TIMEOUT, &ioMs, sizeof ioMs);
  ::InternetSetOptionW(h, INTERNET_OPTION_RECEIVE_TIMEOUT, &ioMs, sizeof ioMs);
}

// A header as text; false when the answer has none.
bool QueryHeader(HINTERNET request, DWORD info, std::wstring& value) {
  std::wstring buffer(256, L'\0');
  for (;;) {
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    DWORD index = 0;
    if (::HttpQueryInfoW(request, info, buffer.data(), &bytes, &index)) {
      buffer.resize(bytes / sizeof(wchar_t));
      value = std::move(buffer);
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(bytes / sizeof(wchar_t) + 1);
  }
}

bool QueryStatus(HINTERNET request, DWORD& status) {
  DWORD bytes = sizeof status;
  DWORD index = 0;
  return ::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &bytes, &index) != FALSE;
}

bool IsRedirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool IsWebAddress(const std::wstring& url) {
  auto starts = [&](std::wstring_view prefix) {
    return url.size() >= prefix.size() && ::_wcsnicmp(url.c_str(), prefix.data(), prefix.size()) == 0;
  };
  return starts(L"http://") || starts(L"https://");
}

// The absolute address a Location header points to from the address it came from.
bool ResolveLocation(const std::wstring& from, const std::wstring& location, std::wstring& out) {
  std::wstring buffer(from.size() + location.size() + 64, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    DWORD length = static_cast<DWORD>(buffer.size());
    if (::InternetCombineUrlW(from.c_str(), location.c_str(), buffer.data(), &length, ICU_NO_ENCODE)) {
      buffer.resize(length);
      out = std::move(buffer);
      return IsWebAddress(out);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(length + 1);
  }
  return false;
}

// One open request and the connection it lives on (closed request first).
struct TOpenRequest {
  UniqueInternet m_hConnection;
  UniqueInternet m_hRequest;
};

// Sends a GET for url on its own connection; the time-outs go on the
// connection and the request before anything is sent, since the platform only
// applies what the request handle holds when it connects.
bool SendGet(HINTERNET session, const std::wstring& url, DWORD connectMs, DWORD ioMs, TOpenRequest& out) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!IsWebAddress(url) || !::InternetCrackUrlW(url.c_str(), 0, 0, &parts)) return false;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty() || object[0] != L'/') object.insert(0, 1, L'/');
  DWORD flags = INTERNET_FLAG_TRANSFER_ASCII | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_PRAGMA_NOCACHE |
                INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;

  out.m_hConnection.reset(
      ::InternetConnectW(session, host.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, kContext));
  if (!out.m_hConnection) return false;
  SetTimeouts(out.m_hConnection.get(), connectMs, ioMs);
  out.m_hRequest.reset(
      ::HttpOpenRequestW(out.m_hConnection.get(), L"GET", object.c_str(), nullptr, nullptr, nullptr, flags, kContext));
  if (!out.m_hRequest) return false;
  SetTimeouts(out.m_hRequest.get(), connectMs, ioMs);
  return ::HttpSendRequestW(out.m_hRequest.get(), nullptr, 0, nullptr, 0) != FALSE;
}

// Opens url and follows redirects until an answer that is not one, all within
// the deadline. Fills out with the open request and gives its status.
bool OpenFollowingRedirects(HINTERNET session, std::wstring url, const CDeadline& deadline, TOpenRequest& out,
                            DWORD& status) {
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    DWORD left = deadline.Left();
    if (left == 0) return false;
    // Connecting and waiting for the headers share what is left.
    const DWORD half = std::max<DWORD>(left / 2, 1);
    out = {};
    if (!SendGet(session, url, half, half, out) || !QueryStatus(out.m_hRequest.get(), status)) return false;
    std::wstring location;
    if (!IsRedirect(status) || !QueryHeader(out.m_hRequest.get(), HTTP_QUERY_LOCATION, location)) return true;
    std::wstring next;
    if (!ResolveLocation(url, location, next)) return false;
    url = std::move(next);
  }
  return false;
}

// The body, read only as far as has arrived, within the deadline and the cap.
// Fails on a broken transfer and on a body that ends short of its declared length.
bool ReadBody(HINTERNET request, const CDeadline& deadline, std::string& raw) {
  std::wstring lengthText;
  bool hasLength = QueryHeader(request, HTTP_QUERY_CONTENT_LENGTH, lengthText);
  unsigned long long declared = 0;
  if (hasLength) {
    wchar_t* end = nullptr;
    declared = std::wcstoull(lengthText.c_str(), &end, 10);
    if (end == lengthText.c_str()) hasLength = false;
    if (hasLength && declared > CWebRequest::kMaxBodyBytes) return false;
  }
  char piece[kPieceBytes];
  for (;;) {
    DWORD left = deadline.Left();
    if (left == 0) return false;
    SetTimeouts(request, left, left);
    DWORD available = 0;
    if (!::InternetQueryDataAvailable(request, &available, 0, 0)) return false;
    if (available == 0) break;  // the end, or the receive time-out fired: the length check tells
    DWORD want = std::min<DWORD>(available, kPieceBytes);
    DWORD got = 0;
    if (!::InternetReadFile(request, piece, want, &got)) return false;
    if (got == 0) break;
    if (raw.size() + got > CWebRequest::kMaxBodyBytes) return false;
    raw.append(piece, got);
  }
  return !hasLength || raw.size() == declared;
}

// The body as the callers have always seen it: read in pieces of 8,192 bytes,
// each piece counts up to its first NUL byte only.
std::string DropAfterNulPerPiece(const std::string& raw) {
  std::string kept;
  kept.reserve(raw.size());
  for (size_t at = 0; at < raw.size(); at += kPieceBytes) {
    std::string_view piece(raw.data() + at, std::min<size_t>(kPieceBytes, raw.size() - at));
    kept.append(piece.substr(0, piece.find('\0')));
  }
  return kept;
}

}  // namespace

CWebRequest::CWebRequest(const std::wstring& server) : m_strServer(server) {
  if (m_strServer.size() > 7) {
    while (!m_strServer.empty() && m_strServer.back() == L'/') m_strServer.pop_back();
  }
}

std::wstring CWebRequest::BuildUrl(const std::wstring& path, const std::wstring* credentials,
                                   const std::wstring* query) const {
  std::wstring url = m_strServer + path;
  if (credentials) {
    url += L"?auth=";
    url += ProgramCipher().EncryptToHex(*credentials);
    if (query) url += L"&" + *query;
  } else if (query) {
    url += L"?" + *query;
  }
  return url;
}

bool CWebRequest::RequestXml(const std::wstring& path, const std::wstring* credentials, const std::wstring* query,
                             std::wstring& text) {
  const CDeadline deadline(kRequestDeadlineMs);
  const std::wstring url = BuildUrl(path, credentials, query);

  UniqueInternet session(::InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return false;
  SetTimeouts(session.get(), kRequestDeadlineMs / 2, kRequestDeadlineMs / 2);

  DWORD status = 0;
  TOpenRequest open;
  if (!OpenFollowingRedirects(session.get(), url, deadline, open, status) || status != 200) return false;
  HINTERNET request = open.m_hRequest.get();

  std::wstring contentType;
  QueryHeader(request, HTTP_QUERY_CONTENT_TYPE, contentType);
  if (contentType.find(L"text/xml") == std::wstring::npos) return false;

  std::string raw;
  if (!ReadBody(request, deadline, raw)) return false;
  text = text::Utf8ToWide(DropAfterNulPerPiece(raw));
  return true;
}
