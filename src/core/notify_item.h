// One notification: the text shown in the popup, the account it is about and
// its kind. The sheet queues copies of it; the popup owns the heap copy it
// shows until it hands it back with WM_NOTIFIER_CLOSED.
#pragma once

#include <string>

enum { NOTIFY_MAIL = 1, NOTIFY_APPOINTMENT = 2, NOTIFY_ARTICLE = 3, NOTIFY_APPROVAL = 4, NOTIFY_SUMMARY = 10 };

struct NotifyItem {
  std::wstring m_strText;
  std::wstring m_strAccount;  // the account's m_strUser (login e-mail)
  int m_nKind = 0;
};
