// Composition of a summary answer into notifications and counts; see
// summary_outcome.h. The history files decide what is new.
#include "core/summary_outcome.h"

#include <set>
#include <utility>

#include "core/notification_text.h"
#include "core/notified_history.h"
#include "core/text.h"
#include "core/xml_result.h"

namespace {

// The number of different identifiers among the entries marked new: an
// answer that lists the same item twice announces it once.
template <typename List>
int CountNewIds(const List& list) {
  // Entries count only once the history has marked them, so this must run after the matching
  // Collect call.
  std::set<std::wstring> ids;
  for (const auto& entry : list) {
    if (entry.m_bNew) ids.insert(entry.m_strId);
  }
  return static_cast<int>(ids.size());
}

template <typename List>
const typename List::value_type* FirstNew(const List& list) {
  // The pointer leads into list and is valid only while the list stays unchanged; null means that
  // nothing in it is new.
  for (const auto& entry : list) {
    if (entry.m_bNew) return &entry;
  }
  return nullptr;
}

// One kind's notification, when the answer brought new entries of it.
template <typename List, typename Fields>
void QueueKind(const List& list, const TSummaryAccount& account, int kind, const std::wstring& countFormat,
               const std::wstring& singleFormat, Fields fields, std::vector<NotifyItem>& items) {
  int n = CountNewIds(list);
  const auto* first = FirstNew(list);
  // A kind without new entries queues nothing, which also keeps fields from being called on a null
  // entry.
  if (n <= 0 || !first) return;
  auto [field1, field2] = fields(*first);
  NotifyItem item;
  item.m_strText = notify_text::Compose(n, account.m_strUser, countFormat, singleFormat, field1, field2);
  item.m_strAccount = account.m_strUser;
  item.m_strURL = account.m_strURL;
  item.m_nKind = kind;
  // The number of different identifiers, not of entries; AddDetails goes by it to tell a single
  // item from several.
  item.m_nCount = n;
  items.push_back(std::move(item));
}

// The new entries of one kind in their own words, each identifier once.
template <typename List, typename Words>
void CollectNew(const List& list, int kind, Words words, std::vector<TSummaryOutcome::TNewItem>& out) {
  std::set<std::wstring> seen;
  for (const auto& entry : list) {
    // The new mark is tested first, so an entry that is not new leaves its identifier out of seen
    // and cannot hide a later new entry with the same one.
    if (!entry.m_bNew || !seen.insert(entry.m_strId).second) continue;
    auto [word1, word2] = words(entry);
    out.push_back(TSummaryOutcome::TNewItem{kind, std::move(word1), std::move(word2)});
  }
}

// A notification for several items names the first two of them.
void AddDetails(TSummaryOutcome& outcome) {
  constexpr size_t kMostDetails = 2;
  for (NotifyItem& item : outcome.m_items) {
    // A single item gets no detail lines.
    if (item.m_nCount < 2) continue;
    for (const TSummaryOutcome::TNewItem& entry : outcome.m_listNew) {
      // The list holds all kinds one after another, so entries of other kinds are passed over
      // until this notification's own come up.
      if (entry.m_nKind != item.m_nKind) continue;
      item.m_listDetails.push_back(notify_text::DetailLine(entry.m_strWord1, entry.m_strWord2));
      // Leaves the inner loop only; the next notification gets its own two lines. With five new
      // mails the first two in the answer's order are named.
      if (item.m_listDetails.size() == kMostDetails) break;
    }
  }
}

// An answer that is the server's error item: only its message counts.
bool TakeServerError(const std::wstring& user, const CXmlResult& result, TSummaryOutcome& outcome) {
  // Fills the outcome only for an error answer; false tells the caller to go on with the lists.
  if (!result.m_nError) return false;
  outcome.m_bError = true;
  outcome.m_strErrorText = notify_text::ErrorText(user, result.m_strMessage);
  outcome.m_strMessage = result.m_strMessage;
  return true;
}

}  // namespace

TReadSummary ReadSummaryAnswer(const std::wstring& answer, const std::wstring& dataFolder) {
  TReadSummary read;
  // One call does both: it fills m_result with the lists and returns whether the answer could be
  // read.
  read.m_bParsed = read.m_result.ReadSummary(answer, dataFolder);
  return read;
}

TSummaryOutcome ProcessSummaryAnswer(const TSummaryAccount& account, const std::wstring& answer,
                                     const std::wstring& dataFolder, const TSummaryFormats& formats) {
  // A named variable, because composing takes the read by non-const reference and marks its
  // entries.
  TReadSummary read = ReadSummaryAnswer(answer, dataFolder);
  return ComposeSummaryOutcome(account, read, dataFolder, formats);
}

TSummaryOutcome ProcessSummaryAnswer(const std::wstring& user, const std::wstring& answer,
                                     const std::wstring& dataFolder, const TSummaryFormats& formats) {
  // Without an address the history goes by the e-mail alone, and the notifications carry an empty
  // m_strURL.
  TSummaryAccount account;
  account.m_strUser = user;
  return ProcessSummaryAnswer(account, answer, dataFolder, formats);
}

TSummaryOutcome ComposeSummaryOutcome(const std::wstring& user, TReadSummary& read, const std::wstring& dataFolder,
                                      const TSummaryFormats& formats) {
  TSummaryAccount account;
  account.m_strUser = user;
  return ComposeSummaryOutcome(account, read, dataFolder, formats);
}

TSummaryOutcome ComposeSummaryOutcome(const TSummaryAccount& account, TReadSummary& read,
                                      const std::wstring& dataFolder, const TSummaryFormats& formats) {
  TSummaryOutcome outcome;
  // An answer that could not be read returns before the history is opened, so it cannot change
  // what counts as new later.
  if (!read.m_bParsed) return outcome;
  CXmlResult& result = read.m_result;
  outcome.m_bParsed = true;
  // The same holds for the server's error item: the counts stay 0 and no notification is queued.
  if (TakeServerError(account.m_strUser, result, outcome)) return outcome;

  // The address is passed only when it is to tell two accounts with the same e-mail apart;
  // otherwise an empty one stands for the e-mail alone.
  CNotifiedHistory history(dataFolder, account.m_strUser,
                           account.m_bHistoryByAddress ? account.m_strURL : std::wstring());
  // For each kind the Collect call must come before QueueKind, since it marks the new entries that
  // QueueKind looks for. The order of the four blocks is the order of the notifications.
  outcome.m_nMailCount = history.CollectMail(result.m_listMail).m_nTotal;
  QueueKind(
      result.m_listMail, account, NOTIFY_MAIL, formats.m_strMailCount, formats.m_strMailOne,
      [](const CXmlResult::CMailInfo& e) { return std::pair(e.m_strFrom, std::wstring()); }, outcome.m_items);
  outcome.m_nAppointmentCount = history.CollectAppointments(result.m_listAppointment).m_nTotal;
  QueueKind(
      result.m_listAppointment, account, NOTIFY_APPOINTMENT, formats.m_strAppointmentCount, formats.m_strAppointmentOne,
      [](const CXmlResult::CAppointmentInfo& e) { return std::pair(e.m_strSubject, std::wstring()); }, outcome.m_items);
  outcome.m_nArticleCount = history.CollectBoard(result.m_listBoard).m_nTotal;
  QueueKind(
      result.m_listBoard, account, NOTIFY_ARTICLE, formats.m_strArticleCount, formats.m_strArticleOne,
      [](const CXmlResult::CBoardArticleInfo& e) { return std::pair(e.m_strBoardName, e.m_strWriter); },
      outcome.m_items);
  outcome.m_nApprovalCount = history.CollectApproval(result.m_listApproval).m_nTotal;
  // The fields follow the single-item format, drafter before subject; the CollectNew call below
  // gives the same two the other way round, as m_listNew defines its words.
  QueueKind(
      result.m_listApproval, account, NOTIFY_APPROVAL, formats.m_strApprovalCount, formats.m_strApprovalOne,
      [](const CXmlResult::CApprovalInfo& e) { return std::pair(e.m_strDrafter, e.m_strSubject); }, outcome.m_items);
  // Relies on the marks set by the Collect calls above, and appends kind after kind, so m_listNew
  // is grouped by kind.
  CollectNew(
      result.m_listMail, NOTIFY_MAIL,
      [](const CXmlResult::CMailInfo& e) { return std::pair(e.m_strFrom, e.m_strSubject); }, outcome.m_listNew);
  CollectNew(
      result.m_listAppointment, NOTIFY_APPOINTMENT,
      [](const CXmlResult::CAppointmentInfo& e) { return std::pair(e.m_strSubject, std::wstring()); },
      outcome.m_listNew);
  CollectNew(
      result.m_listBoard, NOTIFY_ARTICLE,
      [](const CXmlResult::CBoardArticleInfo& e) { return std::pair(e.m_strBoardName, e.m_strWriter); },
      outcome.m_listNew);
  CollectNew(
      result.m_listApproval, NOTIFY_APPROVAL,
      [](const CXmlResult::CApprovalInfo& e) { return std::pair(e.m_strSubject, e.m_strDrafter); }, outcome.m_listNew);
  // Comes last because it needs both the queued notifications and the complete m_listNew.
  AddDetails(outcome);
  return outcome;
}

TSummaryOutcome CountSummaryAnswer(const std::wstring& user, const std::wstring& answer) {
  TSummaryOutcome outcome;
  // The empty folder keeps Summary.xml from being written.
  TReadSummary read = ReadSummaryAnswer(answer, std::wstring());
  if (!read.m_bParsed) return outcome;
  const CXmlResult& result = read.m_result;
  outcome.m_bParsed = true;
  if (TakeServerError(user, result, outcome)) return outcome;
  // No history is asked here, so these are plain list lengths: known items and repeated
  // identifiers count too.
  outcome.m_nMailCount = static_cast<int>(result.m_listMail.size());
  outcome.m_nAppointmentCount = static_cast<int>(result.m_listAppointment.size());
  outcome.m_nArticleCount = static_cast<int>(result.m_listBoard.size());
  outcome.m_nApprovalCount = static_cast<int>(result.m_listApproval.size());
  return outcome;
}

std::wstring ConnectedText(const TSummaryOutcome& outcome, const TTestFormats& formats) {
  // The rows refer to the caller's formats without copying them, and their order is the order of
  // the parts in the text.
  const struct {
    int count;
    const std::wstring& one;
    const std::wstring& many;
  } kinds[] = {
      {outcome.m_nMailCount, formats.m_strMailOne, formats.m_strMailMany},
      {outcome.m_nAppointmentCount, formats.m_strAppointmentOne, formats.m_strAppointmentMany},
      {outcome.m_nArticleCount, formats.m_strArticleOne, formats.m_strArticleMany},
      {outcome.m_nApprovalCount, formats.m_strApprovalOne, formats.m_strApprovalMany},
  };
  std::wstring list;
  for (const auto& kind : kinds) {
    if (kind.count <= 0) continue;
    // The separator goes in only when a part already stands before it: counts 3, 0, 1, 0 give two
    // parts with one separator between them.
    if (!list.empty()) list += formats.m_strSeparator;
    // The number is passed to the singular format as well as to the plural one.
    list += text::Format((kind.count == 1 ? kind.one : kind.many).c_str(), kind.count);
  }
  // With all counts at 0 the nothing-new text is returned as it is, not set into the connected
  // format.
  if (list.empty()) return formats.m_strNothingNew;
  return text::Format(formats.m_strConnected.c_str(), list.c_str());
}
