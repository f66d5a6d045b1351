// One notification: the text shown in the popup, the account it is about and
// its kind. The sheet queues copies of it; the popup owns the heap copy it
// shows until it hands it back with WM_NOTIFIER_CLOSED.
#pragma once

#include <string>
#include <vector>

// NOTIFY_CATCHUP: the counts of what arrived while notifications were held;
// NOTIFY_ERROR: an account's error text, shown as a warning box, not a popup.
enum {
  NOTIFY_MAIL = 1,
  NOTIFY_APPOINTMENT = 2,
  NOTIFY_ARTICLE = 3,
  NOTIFY_APPROVAL = 4,
  NOTIFY_SUMMARY = 10,
  NOTIFY_CATCHUP = 11,
  NOTIFY_ERROR = 12
};

struct NotifyItem {
  std::wstring m_strText;
  std::wstring m_strAccount;  // the account's m_strUser (login e-mail)
  int m_nKind = 0;
  int m_nCount = 1;  // the new items it stands for (kinds mail..approval)
  // The account's address: with m_strAccount it tells the account, as two
  // accounts may share an e-mail at two servers.
  std::wstring m_strURL;
  // For several new items of a kind: the first two in the answer's order,
  // each in its own words ("sender - subject"), for a popup that names them.
  std::vector<std::wstring> m_listDetails;
};
