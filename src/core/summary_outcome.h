// What one summary answer of an account gives before anything is shown: the
// answer is read (and stored as Summary.xml), its lists are compared with the
// account's history files, and at most one notification per kind is composed
// from string-table formats that the caller loads. No Win32 header here.
#pragma once

#include <string>
#include <vector>

#include "core/notify_item.h"
#include "core/xml_result.h"

// The string-table formats of the four kinds: the count format ("%s" the user,
// "%d" the number of new items) and the single-item format ("%s" the user,
// then the item's one or two fields).
struct TSummaryFormats {
  std::wstring m_strMailCount, m_strMailOne;
  std::wstring m_strAppointmentCount, m_strAppointmentOne;
  std::wstring m_strArticleCount, m_strArticleOne;
  std::wstring m_strApprovalCount, m_strApprovalOne;
};

// The notifications to queue (at most one per kind, mail first), the four
// list lengths, or the error text.
struct TSummaryOutcome {
  bool m_bParsed = false;
  bool m_bError = false;
  std::wstring m_strErrorText;  // "[user] message"
  std::wstring m_strMessage;    // the server's message alone
  int m_nMailCount = 0;
  int m_nAppointmentCount = 0;
  int m_nArticleCount = 0;
  int m_nApprovalCount = 0;
  std::vector<NotifyItem> m_items;
  // Every new item in its own words (mail: sender and subject; appointment:
  // subject; article: board and writer; approval: subject and drafter), in
  // the answer's order, each identifier once.
  struct TNewItem {
    int m_nKind = 0;
    std::wstring m_strWord1, m_strWord2;
  };
  std::vector<TNewItem> m_listNew;
};

// An answer read, before the history has seen it.
struct TReadSummary {
  bool m_bParsed = false;
  CXmlResult m_result;
};

// The account an answer belongs to: the notifications carry its e-mail and
// address; its history files are named by the e-mail alone, or by e-mail and
// address when another account at another server has the same e-mail
// (CNotifiedHistory::FileStem).
struct TSummaryAccount {
  std::wstring m_strUser;
  std::wstring m_strURL;
  bool m_bHistoryByAddress = false;
};

// The first half, which touches no window and no history file, so that the
// worker can do it: writes Summary.xml under dataFolder (not when it is empty)
// and reads the lists.
TReadSummary ReadSummaryAnswer(const std::wstring& answer, const std::wstring& dataFolder);

// The second half: the history files under dataFolder decide what is new
// (their entries are marked) and the notifications are composed. A read that
// did not parse gives an outcome with m_bParsed false and nothing else.
TSummaryOutcome ComposeSummaryOutcome(const TSummaryAccount& account, TReadSummary& read,
                                      const std::wstring& dataFolder, const TSummaryFormats& formats);
// The same for an account named by its e-mail alone (no address).
TSummaryOutcome ComposeSummaryOutcome(const std::wstring& user, TReadSummary& read, const std::wstring& dataFolder,
                                      const TSummaryFormats& formats);

// Both halves at once: reads answer for user, writing Summary.xml and the
// history files under dataFolder (nothing is stored when it is empty).
TSummaryOutcome ProcessSummaryAnswer(const TSummaryAccount& account, const std::wstring& answer,
                                     const std::wstring& dataFolder, const TSummaryFormats& formats);
TSummaryOutcome ProcessSummaryAnswer(const std::wstring& user, const std::wstring& answer,
                                     const std::wstring& dataFolder, const TSummaryFormats& formats);

// A connection test: the answer read and counted, storing nothing (no
// Summary.xml, no history file). The counts are the lengths of the lists.
TSummaryOutcome CountSummaryAnswer(const std::wstring& user, const std::wstring& answer);

// The string-table texts of a successful test: connected ("%s" the list of
// counts), nothing new, the separator of the list and per kind the format for
// one and for more items ("%d" the number).
struct TTestFormats {
  std::wstring m_strConnected, m_strNothingNew, m_strSeparator;
  std::wstring m_strMailOne, m_strMailMany;
  std::wstring m_strAppointmentOne, m_strAppointmentMany;
  std::wstring m_strArticleOne, m_strArticleMany;
  std::wstring m_strApprovalOne, m_strApprovalMany;
};

// "Connected. 3 new mails, 1 new appointment." from the counts of an outcome
// that parsed without error; kinds without items are left out.
std::wstring ConnectedText(const TSummaryOutcome& outcome, const TTestFormats& formats);
