// The diagnostic log for support: "DeVoviza.log" in the data folder, UTF-8,
// one line per event with a local time stamp, moved to "DeVoviza.log.1"
// (one old copy, replaced) before a line would take it past 1 MiB. The event
// texts are built here from what may be written: paths without their query,
// statuses, sizes, times, kinds and counts, never a request's query (it
// carries the encrypted credentials), a key, a token or a notification's
// text. The writer may be called from any thread. No Win32 header here.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "core/account_status.h"

namespace diagnostic_log {

inline constexpr wchar_t kFileName[] = L"DeVoviza.log";
inline constexpr wchar_t kOldFileName[] = L"DeVoviza.log.1";
inline constexpr std::uintmax_t kRotateBytes = 1024 * 1024;

// A local time to the millisecond.
struct TLogTime {
  int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0, m_nSecond = 0, m_nMillisecond = 0;
};

// "2026-12-15 10:32:05.123 <event>\r\n" in UTF-8; a line break or other
// control character inside the event becomes a space, so one event is one line.
std::string FormatLine(const TLogTime& when, std::wstring_view event);

// Whether a file of fileBytes must move aside before a line of lineBytes is
// added: when together they pass kRotateBytes. An empty file never moves, so
// a single overlong line still gets written.
bool ShouldRotate(std::uintmax_t fileBytes, std::size_t lineBytes);

// The path of an address without scheme, user, host, port, query and
// fragment: "http://h:8/a/b.ashx?auth=..." gives "/a/b.ashx". A path alone
// loses its query as well. No host comes through, whatever the text looks
// like: a host without a scheme, schemes in any letter case or one address
// in front of another.
std::wstring PathWithoutQuery(std::wstring_view url);

// The events. A request: its path (query dropped), the final HTTP status (0:
// none came), the body's bytes, the milliseconds it took and, when it failed,
// why in a word or two.
std::wstring RequestEvent(std::wstring_view url, unsigned long status, std::size_t bytes, unsigned long ms,
                          std::wstring_view failure);
// A check of an account that failed, with its kind (and the HTTP status).
std::wstring CheckFailedEvent(std::wstring_view user, account_status::Failure failure, int httpStatus);
// A notification shown for an account: its kind (NOTIFY_...) and the items it
// stands for.
std::wstring NotificationEvent(std::wstring_view user, int kind, int count);
// The alert sound not played: the file's name and why ("missing", "unreadable"
// with the system's error number, "not a wave").
std::wstring AlertSoundEvent(std::wstring_view fileName, std::wstring_view why);
// The program's start and end with its version (115 is "1.15").
std::wstring ProgramEvent(bool start, int version);

// The short English names of the failure kinds and notification kinds.
const wchar_t* FailureName(account_status::Failure failure);
const wchar_t* NotificationKindName(int kind);

class CLogWriter {
 public:
  // The folder of the log, no trailing backslash; empty: nothing is written.
  void SetFolder(const std::wstring& folder);
  // Off: nothing is written (the file stays as it is).
  void SetEnabled(bool enabled);
  bool IsEnabled();
  std::wstring Path();

  // Appends one line, rotating first when the rule says so; false when off
  // or when the line could not be written.
  bool Write(const TLogTime& when, std::wstring_view event);

 private:
  std::mutex m_lock;
  std::wstring m_strFolder;
  bool m_bEnabled = false;
};

}  // namespace diagnostic_log
