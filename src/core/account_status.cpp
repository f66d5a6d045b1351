// Per-account check status and its texts.
#include "core/account_status.h"

#include <algorithm>

#include "core/text.h"

namespace account_status {

namespace {

// Keeps one record per account, updates it from the outcome of each check, and turns it into text.
// Succeeded, Failed and SetCounts reach their record through Entry, which adds a missing one,
// while Find only looks. Records are matched by account_key's comparison, so another spelling of
// the same address finds the same record. The text functions leave the board unchanged and take
// the current time and the formats from the caller.
bool IsAccount(const TAccountStatus& status, const account_key::TAccountKey& account) {
  return account_key::SameAccount(status.m_strUser, status.m_strURL, account.m_strUser, account.m_strURL);
}

}  // namespace

// The reference holds only until the list next grows or shrinks, so callers use it at once. A new
// record keeps the spelling it was first seen with.
TAccountStatus& CStatusBoard::Entry(const TAccountKey& account) {
  for (TAccountStatus& status : m_listStatus) {
    if (IsAccount(status, account)) return status;
  }
  m_listStatus.emplace_back();
  m_listStatus.back().m_strUser = account.m_strUser;
  m_listStatus.back().m_strURL = account.m_strURL;
  return m_listStatus.back();
}

// m_failingSince may stay as it is: it is read only while a failure is set, and the next Failed
// after a success overwrites it. The counts are not touched either.
void CStatusBoard::Succeeded(const TAccountKey& account, const TStamp& when) {
  TAccountStatus& status = Entry(account);
  status.m_bChecked = true;
  status.m_lastChecked = when;
  status.m_eFailure = Failure::kNone;
  status.m_nHttpStatus = 0;
  status.m_strMessage.clear();
}

void CStatusBoard::Failed(const TAccountKey& account, Failure failure, const TStamp& when, int httpStatus,
                          const std::wstring& message) {
  // Returns before Entry, so that no record is added for a call that reports no failure.
  if (failure == Failure::kNone) return;
  TAccountStatus& status = Entry(account);
  // Must run before m_eFailure is overwritten, as the old value tells whether a run of failures is
  // already going on. A timeout at 10:00 followed by an unreachable server at 10:05 reads as
  // unreachable since 10:00.
  if (status.m_eFailure == Failure::kNone) status.m_failingSince = when;
  status.m_eFailure = failure;
  status.m_nHttpStatus = httpStatus;
  status.m_strMessage = message;
}

void CStatusBoard::SetCounts(const TAccountKey& account, int mail, int appointment, int article, int approval) {
  TAccountStatus& status = Entry(account);
  status.m_nMailCount = mail;
  status.m_nAppointmentCount = appointment;
  status.m_nArticleCount = article;
  status.m_nApprovalCount = approval;
}

// With an empty accounts list none_of is true for every record, so the board is emptied.
void CStatusBoard::KeepOnly(const std::vector<TAccountKey>& accounts) {
  std::erase_if(m_listStatus, [&](const TAccountStatus& status) {
    return std::none_of(accounts.begin(), accounts.end(),
                        [&](const TAccountKey& account) { return IsAccount(status, account); });
  });
}

// The pointer goes stale once an account is added or KeepOnly removes records; null means the
// account has no record.
const TAccountStatus* CStatusBoard::Find(const TAccountKey& account) const {
  for (const TAccountStatus& status : m_listStatus) {
    if (IsAccount(status, account)) return &status;
  }
  return nullptr;
}

int CStatusBoard::FailingCount() const {
  return static_cast<int>(std::count_if(m_listStatus.begin(), m_listStatus.end(),
                                        [](const TAccountStatus& s) { return s.m_eFailure != Failure::kNone; }));
}

// The full date appears as soon as the day differs, even minutes later: 23:59 seen at 00:01 is
// shown with its date.
std::wstring StampText(const TStamp& when, const TStamp& now) {
  if (when.SameDay(now)) return text::Format(L"%02d:%02d", when.m_nHour, when.m_nMinute);
  return text::Format(L"%04d-%02d-%02d %02d:%02d", when.m_nYear, when.m_nMonth, when.m_nDay, when.m_nHour,
                      when.m_nMinute);
}

std::wstring ReasonText(const TAccountStatus& status, const TStatusFormats& formats) {
  switch (status.m_eFailure) {
    case Failure::kNone:
      return std::wstring();
    case Failure::kUnreachable:
      return formats.m_strUnreachable;
    case Failure::kTimedOut:
      return formats.m_strTimedOut;
    case Failure::kHttpStatus:
      // The format comes from the caller and must hold exactly one "%d"; the server's text below
      // needs one "%s" in the same way.
      return text::Format(formats.m_strHttpStatus.c_str(), status.m_nHttpStatus);
    case Failure::kBadAnswer:
      return formats.m_strBadAnswer;
    case Failure::kServerError:
      // An empty message selects the text without a placeholder.
      if (status.m_strMessage.empty()) return formats.m_strServerError;
      return text::Format(formats.m_strServerErrorText.c_str(), status.m_strMessage.c_str());
    case Failure::kNoPassword:
      return formats.m_strNoPassword;
    case Failure::kCertificate:
      return formats.m_strCertificate;
    case Failure::kProxyAuth:
      return formats.m_strProxyAuth;
  }
  return std::wstring();
}

namespace {

// The time is passed before the reason, so the format's two "%s" must stand in that order.
std::wstring FailureText(const TAccountStatus& status, const TStamp& now, const TStatusFormats& formats) {
  return text::Format(formats.m_strNotConnected.c_str(), StampText(status.m_failingSince, now).c_str(),
                      ReasonText(status, formats).c_str());
}

}  // namespace

std::wstring TooltipLine(const CStatusBoard& board, const TStamp& now, const TStatusFormats& formats) {
  // Tested first, so that being offline hides recorded failures without clearing them.
  if (board.Offline()) return formats.m_strOffline;
  const int failing = board.FailingCount();
  if (failing == 0) return std::wstring();
  if (failing > 1) return text::Format(formats.m_strSeveral.c_str(), failing);
  // Exactly one record fails here, and this loop applies the same test as FailingCount, so it
  // finds that record.
  for (const TAccountStatus& status : board.All()) {
    if (status.m_eFailure != Failure::kNone) {
      return text::Format(formats.m_strAccountNotConnected.c_str(), status.m_strUser.c_str(),
                          StampText(status.m_failingSince, now).c_str(), ReasonText(status, formats).c_str());
    }
  }
  return std::wstring();
}

std::wstring CellText(const TAccountStatus* status, const TStamp& now, const TStatusFormats& formats, bool offline) {
  if (offline) return formats.m_strOffline;
  // Comes before the success test because m_bChecked stays true after a later failure: checked at
  // 09:00 and failing since 10:00 shows the failure.
  if (status && status->m_eFailure != Failure::kNone) return FailureText(*status, now, formats);
  if (status && status->m_bChecked) {
    return text::Format(formats.m_strChecked.c_str(), StampText(status->m_lastChecked, now).c_str());
  }
  // Reached with a null status, or with a record that has seen neither a success nor a failure,
  // such as one added by SetCounts alone.
  return formats.m_strNotChecked;
}

}  // namespace account_status
