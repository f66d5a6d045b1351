// The request client over raw WinINet. Every call owns its session and keeps a
// hard deadline. The exchange runs on a thread of its own that the caller waits
// for no longer than the deadline: name lookup and connecting block inside
// WinINet beyond any time-out it offers (a host that drops packets held a call
// for over two minutes), and a thread that is given up on finishes and closes
// its handles by itself. Inside the exchange WinINet's time-outs still bound
// each step (re-armed to the time left before every wait), connecting is tried
// once, redirects are followed here so that a redirect loop or a slow chain
// cannot outlast the deadline and an HTTPS request is never led back to plain
// HTTP, and the body is read only as far as InternetQueryDataAvailable says it
// has arrived, since a read of more bytes than have arrived ignores the
// receive time-out.
#include "net/web_request.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "core/credential_cipher.h"
#include "core/diagnostic_log.h"
#include "core/text.h"
#include "win32/detached_thread.h"
#include "win32/handles.h"
#include "win32/program_log.h"

namespace {

inline void CloseInternetHandle(HINTERNET h) { ::InternetCloseHandle(h); }
using UniqueInternet = win32::Unique<HINTERNET, &CloseInternetHandle>;

constexpr wchar_t kUserAgent[] = L"DeVoviza";
constexpr DWORD_PTR kContext = 1;
constexpr DWORD kPieceBytes = 8192;
constexpr int kMaxRedirects = 10;
// A read that waited this long for nothing met the receive time-out, not the body's end.
constexpr ULONGLONG kSilentMs = 1000;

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
  DWORD retries = 1;
  ::InternetSetOptionW(h, INTERNET_OPTION_CONNECT_RETRIES, &retries, sizeof retries);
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

bool StartsWithNoCase(const std::wstring& url, std::wstring_view prefix) {
  return url.size() >= prefix.size() && ::_wcsnicmp(url.c_str(), prefix.data(), prefix.size()) == 0;
}

bool IsWebAddress(const std::wstring& url) {
  return StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://");
}

bool IsSecureAddress(const std::wstring& url) { return StartsWithNoCase(url, L"https://"); }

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

// Where an exchange stopped: the platform's error at that point, and whether
// the server had answered with a status by then.
struct TExchangeFailure {
  DWORD m_nError = 0;
  bool m_bAnswered = false;
  DWORD m_nStatus = 0;  // an answer's status other than 200
  void Note() { m_nError = ::GetLastError(); }
};

// One open request and the connection it lives on (closed request first).
struct TOpenRequest {
  UniqueInternet m_hConnection;
  UniqueInternet m_hRequest;
};

// Sends a GET for url on its own connection; the time-outs go on the
// connection and the request before anything is sent, since the platform only
// applies what the request handle holds when it connects.
bool SendGet(HINTERNET session, const std::wstring& url, DWORD connectMs, DWORD ioMs, TOpenRequest& out,
             TExchangeFailure& failure) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!IsWebAddress(url) || !::InternetCrackUrlW(url.c_str(), 0, 0, &parts)) {
    failure.m_nError = ERROR_INTERNET_INVALID_URL;
    return false;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty() || object[0] != L'/') object.insert(0, 1, L'/');
  // No cookie is kept or sent: each request stands alone, and Wine's cookie
  // store grows with every address asked.
  DWORD flags = INTERNET_FLAG_TRANSFER_ASCII | INTERNET_FLAG_DONT_CACHE | INTERNET_FLAG_PRAGMA_NOCACHE |
                INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_COOKIES;
  if (parts.nScheme == INTERNET_SCHEME_HTTPS) flags |= INTERNET_FLAG_SECURE;

  out.m_hConnection.reset(
      ::InternetConnectW(session, host.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, kContext));
  if (!out.m_hConnection) {
    failure.Note();
    return false;
  }
  SetTimeouts(out.m_hConnection.get(), connectMs, ioMs);
  out.m_hRequest.reset(
      ::HttpOpenRequestW(out.m_hConnection.get(), L"GET", object.c_str(), nullptr, nullptr, nullptr, flags, kContext));
  if (!out.m_hRequest) {
    failure.Note();
    return false;
  }
  SetTimeouts(out.m_hRequest.get(), connectMs, ioMs);
  if (::HttpSendRequestW(out.m_hRequest.get(), nullptr, 0, nullptr, 0)) return true;
  failure.Note();
  return false;
}

// Opens url and follows redirects until an answer that is not one, all within
// the deadline. Fills out with the open request and gives its status.
bool OpenFollowingRedirects(HINTERNET session, std::wstring url, const CDeadline& deadline, TOpenRequest& out,
                            DWORD& status, TExchangeFailure& failure) {
  for (int hop = 0; hop <= kMaxRedirects; ++hop) {
    DWORD left = deadline.Left();
    if (left == 0) return false;
    // Connecting and waiting for the headers share what is left.
    const DWORD half = std::max<DWORD>(left / 2, 1);
    out = {};
    if (!SendGet(session, url, half, half, out, failure)) return false;
    if (!QueryStatus(out.m_hRequest.get(), status)) {
      failure.Note();
      return false;
    }
    // Wine reports a connection reset before any answer as a sent request
    // with status 0: no status line came, so the server never answered.
    if (status < 100) {
      failure.m_nError = ERROR_INTERNET_CONNECTION_RESET;
      return false;
    }
    failure.m_bAnswered = true;
    std::wstring location;
    if (!IsRedirect(status) || !QueryHeader(out.m_hRequest.get(), HTTP_QUERY_LOCATION, location)) return true;
    std::wstring next;
    if (!ResolveLocation(url, location, next)) return false;
    // Once on HTTPS, never back to plain HTTP: the answer, a summary or a
    // one-time key, would travel in the clear.
    if (IsSecureAddress(url) && !IsSecureAddress(next)) return false;
    url = std::move(next);
  }
  return false;
}

// The body, read only as far as has arrived, within the deadline and the cap.
// Fails on a broken transfer and on a body that ends short of its declared length.
bool ReadBody(HINTERNET request, const CDeadline& deadline, std::string& raw, TExchangeFailure& failure) {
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
    const ULONGLONG asked = ::GetTickCount64();
    if (!::InternetQueryDataAvailable(request, &available, 0, 0)) {
      failure.Note();
      return false;
    }
    if (available == 0) {
      // The end, or the receive time-out fired: the length check tells, and
      // a wait that long before nothing came is the server falling silent.
      if (::GetTickCount64() - asked >= kSilentMs) failure.m_nError = ERROR_INTERNET_TIMEOUT;
      break;
    }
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

// What the diagnostic log tells of an exchange: the last status and the body's bytes.
struct TExchangeTrace {
  DWORD m_nStatus = 0;
  size_t m_nBytes = 0;
};

// One whole exchange with the server, as far as the deadline lets WinINet go.
bool Exchange(const std::wstring& url, const CDeadline& deadline, std::wstring& text, TExchangeFailure& failure,
              TExchangeTrace& trace) {
  UniqueInternet session(::InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return false;
  SetTimeouts(session.get(), CWebRequest::kRequestDeadlineMs / 2, CWebRequest::kRequestDeadlineMs / 2);

  DWORD status = 0;
  TOpenRequest open;
  const bool opened = OpenFollowingRedirects(session.get(), url, deadline, open, status, failure);
  if (failure.m_bAnswered) trace.m_nStatus = status;
  if (!opened) return false;
  if (status != 200) {
    failure.m_nStatus = status;
    return false;
  }
  HINTERNET request = open.m_hRequest.get();

  std::wstring contentType;
  QueryHeader(request, HTTP_QUERY_CONTENT_TYPE, contentType);
  if (contentType.find(L"text/xml") == std::wstring::npos) return false;

  std::string raw;
  const bool read = ReadBody(request, deadline, raw, failure);
  trace.m_nBytes = raw.size();
  if (!read) return false;
  text = text::Utf8ToWide(DropAfterNulPerPiece(raw));
  return true;
}

// What the exchange thread hands back; shared, so that a caller that stopped
// waiting and a thread that finishes later each drop their part safely. The
// thread writes the fields, then sets m_done; the caller reads them only after.
struct TExchangeResult {
  win32::CDoneSignal m_done;
  bool m_bAccepted = false;
  TExchangeFailure m_failure;
  TExchangeTrace m_trace;
  std::wstring m_strText;
  std::exception_ptr m_error;
};

CWebRequest::Failure Classify(const TExchangeFailure& failure, const CDeadline& deadline) {
  // WinINet's time-outs, armed to the time left, fire a little before the
  // deadline itself: an exchange that ended that close to it ran out of time.
  constexpr DWORD kDeadlineSlackMs = 1000;
  // Wine reports a receive time-out while reading as the socket's own error.
  constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT
  if (deadline.Left() < kDeadlineSlackMs || failure.m_nError == ERROR_INTERNET_TIMEOUT ||
      failure.m_nError == kSocketTimedOut)
    return CWebRequest::Failure::kTimedOut;
  switch (failure.m_nError) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REV_FAILED:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
      return CWebRequest::Failure::kCertificate;
    default:
      break;
  }
  return failure.m_bAnswered ? CWebRequest::Failure::kBadAnswer : CWebRequest::Failure::kUnreachable;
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

account_status::Failure CWebRequest::CheckFailure() const {
  using account_status::Failure;
  switch (m_eFailure) {
    case CWebRequest::Failure::kNone:
      return Failure::kNone;
    case CWebRequest::Failure::kTimedOut:
      return Failure::kTimedOut;
    case CWebRequest::Failure::kCertificate:
      return Failure::kCertificate;
    case CWebRequest::Failure::kProxyAuth:
      return Failure::kProxyAuth;
    case CWebRequest::Failure::kBadAnswer:
      return m_nHttpStatus != 0 ? Failure::kHttpStatus : Failure::kBadAnswer;
    default:
      return Failure::kUnreachable;
  }
}

bool CWebRequest::RequestXml(const std::wstring& path, const std::wstring* credentials, const std::wstring* query,
                             std::wstring& text) {
  const ULONGLONG started = ::GetTickCount64();
  const CDeadline deadline(kRequestDeadlineMs);
  const std::wstring url = BuildUrl(path, credentials, query);
  m_eFailure = Failure::kUnreachable;
  m_nHttpStatus = 0;
  m_bGaveUp = false;
  TExchangeTrace trace;
  // Every way out is logged; the address's query (the encrypted credentials) never is.
  struct TLogOnExit {
    const CWebRequest& request;
    const std::wstring& url;
    const TExchangeTrace& trace;
    ULONGLONG started;
    ~TLogOnExit() {
      try {
        const std::wstring failure =
            request.m_eFailure == Failure::kNone ? std::wstring() : diagnostic_log::FailureName(request.CheckFailure());
        win32::LogEvent(diagnostic_log::RequestEvent(
            url, trace.m_nStatus, trace.m_nBytes, static_cast<unsigned long>(::GetTickCount64() - started), failure));
      } catch (...) {
        // Out of memory for a log line: the request's own result counts.
      }
    }
  } logOnExit{*this, url, trace, started};

  const auto result = std::make_shared<TExchangeResult>();
  if (!result->m_done.IsValid()) return false;
  const bool running = win32::StartDetached([result, url, deadline] {
    try {
      result->m_bAccepted = Exchange(url, deadline, result->m_strText, result->m_failure, result->m_trace);
    } catch (...) {
      result->m_error = std::current_exception();
    }
    result->m_done.Set();
  });
  // No thread to be had: a request that could not be made.
  if (!running) return false;

  switch (result->m_done.WaitFor(deadline.Left(), m_hGiveUp)) {
    case win32::CDoneSignal::Wait::kDone:
      break;
    case win32::CDoneSignal::Wait::kOther:
      m_bGaveUp = true;
      return false;
    default:
      m_eFailure = Failure::kTimedOut;
      return false;
  }
  trace = result->m_trace;
  if (result->m_error) std::rethrow_exception(result->m_error);
  if (!result->m_bAccepted) {
    m_eFailure = Classify(result->m_failure, deadline);
    if (m_eFailure == Failure::kBadAnswer) m_nHttpStatus = result->m_failure.m_nStatus;
    // The proxy's answer, not the server's: no request got through it. Its
    // sign-in is the system's (the proxy settings); nothing of it is kept here.
    if (m_nHttpStatus == HTTP_STATUS_PROXY_AUTH_REQ) m_eFailure = Failure::kProxyAuth;
    return false;
  }
  m_eFailure = Failure::kNone;
  text = std::move(result->m_strText);
  return true;
}
