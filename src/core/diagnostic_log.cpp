// The diagnostic log's lines, its events and its writer; see diagnostic_log.h.
#include "core/diagnostic_log.h"

#include "core/file_io.h"
#include "core/notify_item.h"
#include "core/text.h"

namespace diagnostic_log {

// Builds the text of log events and appends them as single lines to a file that is moved aside
// when it grows too large. The event functions keep no state and return plain text;
// CLogWriter::Write passes such a text through FormatLine, asks ShouldRotate about the file's
// size, moves the file if needed and appends. The folder and the on/off switch are shared under
// one mutex, and both must be set before Write stores anything.
std::string FormatLine(const TLogTime& when, std::wstring_view event) {
  std::wstring line = text::Format(L"%04d-%02d-%02d %02d:%02d:%02d.%03d ", when.m_nYear, when.m_nMonth, when.m_nDay,
                                   when.m_nHour, when.m_nMinute, when.m_nSecond, when.m_nMillisecond);
  // Cleaned before the line end is added, so the only line break left is the one that closes the
  // line.
  for (wchar_t c : event) line += (c < L' ' || c == 0x7F) ? L' ' : c;
  line += L"\r\n";
  return text::WideToUtf8(line);
}

bool ShouldRotate(std::uintmax_t fileBytes, std::size_t lineBytes) {
  // With the limit at 1048576, a file of 1048500 bytes still takes a line of 76 bytes but moves
  // aside for one of 77.
  return fileBytes > 0 && fileBytes + lineBytes > kRotateBytes;
}

std::wstring PathWithoutQuery(std::wstring_view url) {
  // The query goes first, so a "://" inside it cannot be mistaken for the address's own scheme.
  std::wstring_view rest = url.substr(0, url.find_first_of(L"?#"));
  // Everything up to the last "://" goes (a scheme, or an address typed in
  // front of another one), then the authority after it: user, password,
  // host and port. Without a scheme, a text that does not begin with a
  // single slash begins with a host, and "//" begins an authority too.
  const size_t scheme = rest.rfind(L"://");
  bool authority = true;
  if (scheme != std::wstring_view::npos) {
    rest.remove_prefix(scheme + 3);
  } else if (rest.starts_with(L"//")) {
    rest.remove_prefix(2);
  } else {
    // "h:8/a/b" loses "h:8" below, while "/a/b" is a path already and stays whole.
    authority = !rest.starts_with(L"/");
  }
  if (authority) {
    const size_t path = rest.find(L'/');
    // Without a slash all that is left is host, so everything goes and the result becomes "/".
    rest.remove_prefix(path == std::wstring_view::npos ? rest.size() : path);
  }
  return rest.empty() ? std::wstring(L"/") : std::wstring(rest);
}

// A result reads "Request /a: status 200, 512 bytes, 30 ms". With status 0 the byte count is left
// out as well: "Request /a: no status, 30 ms, failed: timed out".
std::wstring RequestEvent(std::wstring_view url, unsigned long status, std::size_t bytes, unsigned long ms,
                          std::wstring_view failure) {
  std::wstring event = L"Request " + PathWithoutQuery(url) + L": ";
  if (status) {
    event += L"status " + std::to_wstring(status) + L", " + std::to_wstring(bytes) + L" bytes, ";
  } else {
    event += L"no status, ";
  }
  event += std::to_wstring(ms) + L" ms";
  if (!failure.empty()) event += L", failed: " + std::wstring(failure);
  return event;
}

const wchar_t* FailureName(account_status::Failure failure) {
  using account_status::Failure;
  // There is no default, so a compiler can warn when a new failure kind lacks a name; a value
  // outside the enumeration falls through to "unknown".
  switch (failure) {
    case Failure::kNone:
      return L"none";
    case Failure::kUnreachable:
      return L"unreachable";
    case Failure::kTimedOut:
      return L"timed out";
    case Failure::kHttpStatus:
      return L"HTTP status";
    case Failure::kBadAnswer:
      return L"unreadable answer";
    case Failure::kServerError:
      return L"server error";
    case Failure::kNoPassword:
      return L"password must be entered again";
    case Failure::kCertificate:
      return L"certificate not trusted";
    case Failure::kProxyAuth:
      return L"proxy sign-in needed";
  }
  return L"unknown";
}

std::wstring CheckFailedEvent(std::wstring_view user, account_status::Failure failure, int httpStatus) {
  // The view need not end in a zero, which "%s" requires, so it is copied into a string first.
  std::wstring event = text::Format(L"Check failed for %s: %s", std::wstring(user).c_str(), FailureName(failure));
  // The number completes the name given before it, as in "HTTP status 503"; for other kinds
  // httpStatus is ignored.
  if (failure == account_status::Failure::kHttpStatus) event += text::Format(L" %d", httpStatus);
  return event;
}

const wchar_t* NotificationKindName(int kind) {
  switch (kind) {
    case NOTIFY_MAIL:
      return L"mail";
    case NOTIFY_APPOINTMENT:
      return L"appointment";
    case NOTIFY_ARTICLE:
      return L"article";
    case NOTIFY_APPROVAL:
      return L"approval";
    case NOTIFY_SUMMARY:
      return L"counts";
    case NOTIFY_CATCHUP:
      return L"catch-up";
    case NOTIFY_ERROR:
      return L"error";
    default:
      return L"unknown";
  }
}

std::wstring NotificationEvent(std::wstring_view user, int kind, int count) {
  return text::Format(L"Notification shown for %s: %s, %d", std::wstring(user).c_str(), NotificationKindName(kind),
                      count);
}

std::wstring AlertSoundEvent(std::wstring_view fileName, std::wstring_view why) {
  return text::Format(L"Alert sound %s not played: %s", std::wstring(fileName).c_str(), std::wstring(why).c_str());
}

std::wstring ProgramEvent(bool start, int version) {
  // Two digits keep the zero: 205 gives "2.05".
  return text::Format(L"DeVoviza %d.%02d %s", version / 100, version % 100, start ? L"started" : L"ended");
}

void CLogWriter::SetFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_strFolder = folder;
}

void CLogWriter::SetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_bEnabled = enabled;
}

bool CLogWriter::IsEnabled() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_bEnabled;
}

std::wstring CLogWriter::Path() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_strFolder.empty() ? std::wstring() : m_strFolder + L"\\" + kFileName;
}

// The line is formatted before the lock is taken. The lock then covers the size check, the move
// and the append, so threads sharing this writer can neither rotate twice for one overflow nor add
// a line in between.
bool CLogWriter::Write(const TLogTime& when, std::wstring_view event) {
  const std::string line = FormatLine(when, event);
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_bEnabled || m_strFolder.empty()) return false;
  // Built here and not through Path, which would lock m_lock a second time; a std::mutex must not
  // be locked again by the thread that holds it.
  const std::wstring path = m_strFolder + L"\\" + kFileName;
  std::uintmax_t size = 0;
  // When the size cannot be read, for instance because there is no file yet, rotation is skipped
  // and the append goes ahead.
  if (file_io::FileSize(path, size) && ShouldRotate(size, line.size())) {
    // A log that cannot move aside is written on: a line lost is worse than a long file.
    file_io::MoveReplacing(path, m_strFolder + L"\\" + kOldFileName);
  }
  return file_io::AppendToFile(path, line);
}

}  // namespace diagnostic_log
