// What the user is told about each account's checks: kept per account in
// memory (never stored), fed with every check's outcome, and put into words
// for the tray tooltip's first line and the "New notification" dialog's
// Status cells from string-table formats that the caller loads. No Win32
// header here.
#pragma once

#include <string>
#include <vector>

#include "core/account_key.h"

namespace account_status {

// Why the last check of an account failed; kNone while it succeeds.
enum class Failure {
  kNone,
  kUnreachable,  // the address could not be reached
  kTimedOut,     // the server did not answer in time
  kHttpStatus,   // the server answered with an HTTP status other than 200
  kBadAnswer,    // the answer could not be read
  kServerError,  // the answer carried the server's error item
  kNoPassword,   // the stored password cannot be read: it must be entered again
  kCertificate,  // the server's certificate is not trusted
  kProxyAuth,    // the proxy between wants a sign-in (HTTP 407)
};

// A local date and time to the minute.
struct TStamp {
  int m_nYear = 0, m_nMonth = 0, m_nDay = 0, m_nHour = 0, m_nMinute = 0;
  bool SameDay(const TStamp& other) const {
    return m_nYear == other.m_nYear && m_nMonth == other.m_nMonth && m_nDay == other.m_nDay;
  }
};

struct TAccountStatus {
  std::wstring m_strUser;
  std::wstring m_strURL;
  bool m_bChecked = false;  // a check succeeded since the program started
  TStamp m_lastChecked;     // that success, the last one
  Failure m_eFailure = Failure::kNone;
  TStamp m_failingSince;      // the first failure of the run of failures
  int m_nHttpStatus = 0;      // kHttpStatus
  std::wstring m_strMessage;  // kServerError: the server's message, may be empty
  // The lengths of the lists of the last answer that could be read; never stored.
  int m_nMailCount = 0;
  int m_nAppointmentCount = 0;
  int m_nArticleCount = 0;
  int m_nApprovalCount = 0;
};

// Every account's status and counts, in the order the accounts were first
// seen; an account is its e-mail and address (account_key.h).
class CStatusBoard {
 public:
  using TAccountKey = account_key::TAccountKey;
  void Succeeded(const TAccountKey& account, const TStamp& when);
  // A failure that continues a run of failures keeps its start and takes the
  // new reason.
  void Failed(const TAccountKey& account, Failure failure, const TStamp& when, int httpStatus = 0,
              const std::wstring& message = std::wstring());
  void SetCounts(const TAccountKey& account, int mail, int appointment, int article, int approval);
  // Forgets accounts that are no longer checked (removed, switched off).
  void KeepOnly(const std::vector<TAccountKey>& accounts);

  const TAccountStatus* Find(const TAccountKey& account) const;
  // The machine has no network: every account's checks wait for it, and
  // that is what the user is told instead of any failure.
  void SetOffline(bool offline) { m_bOffline = offline; }
  bool Offline() const { return m_bOffline; }
  const std::vector<TAccountStatus>& All() const { return m_listStatus; }
  int FailingCount() const;

 private:
  TAccountStatus& Entry(const TAccountKey& account);
  std::vector<TAccountStatus> m_listStatus;
  bool m_bOffline = false;
};

// The string-table texts: "%s" a time and "%s" a reason, the count of
// failing accounts ("%d"), the cell of a success ("%s" the time), the cell of
// an account not yet checked, and one reason per failure (the HTTP one takes
// "%d", the server's one "%s"; the server's without a message stands alone).
struct TStatusFormats {
  std::wstring m_strNotConnected;  // "Not connected since %s: %s"
  // The tooltip's line of one failing account: "%s: not connected since %s, %s"
  // (its e-mail, the time, the reason).
  std::wstring m_strAccountNotConnected;
  std::wstring m_strSeveral;  // "%d accounts not connected"
  std::wstring m_strChecked;  // "Checked %s"
  std::wstring m_strNotChecked;
  std::wstring m_strUnreachable, m_strTimedOut, m_strHttpStatus, m_strBadAnswer;
  std::wstring m_strServerError, m_strServerErrorText, m_strNoPassword, m_strCertificate;
  std::wstring m_strProxyAuth;
  std::wstring m_strOffline;  // "Offline": the tooltip's line and every Status cell while so
};

// "10:32" on the day of now, "2026-12-14 10:32" on any other.
std::wstring StampText(const TStamp& when, const TStamp& now);
// The reason of a failure alone; empty for kNone.
std::wstring ReasonText(const TAccountStatus& status, const TStatusFormats& formats);
// The tooltip's first line: "Offline" without a network, else empty when no
// account fails, the failing account's e-mail, time and reason when one
// does, the count when several do.
std::wstring TooltipLine(const CStatusBoard& board, const TStamp& now, const TStatusFormats& formats);
// The dialog's Status cell of one account; status may be null (never seen).
// Offline, every account's cell says so.
std::wstring CellText(const TAccountStatus* status, const TStamp& now, const TStatusFormats& formats,
                      bool offline = false);

}  // namespace account_status
