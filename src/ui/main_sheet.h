// The main window: the options sheet with its four pages, which owns the tray
// icon, the popup, the queue of notifications and the two worker threads, and
// routes every message of the user interface. It is shown on screen or
// hidden in the notification area for the program's whole life; its shutdown
// routine saves the options, stops the workers and ends the message loop.
#pragma once

#include <windows.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/account_status.h"
#include "core/notify_item.h"
#include "core/summary_outcome.h"
#include "net/polling_worker.h"
#include "net/version_check.h"
#include "pages/dlg_summary.h"
#include "pages/page_alert.h"
#include "pages/page_connect.h"
#include "pages/page_etc.h"
#include "pages/page_info.h"
#include "settings/notifier_config.h"
#include "ui/attention_gate.h"
#include "ui/session_window.h"
#include "ui/system_tray.h"
#include "ui/taskbar_notifier.h"
#include "win32/event_watch.h"
#include "win32/handles.h"
#include "win32/property_sheet.h"

// The notification formats of the interface language's string table.
TSummaryFormats LoadSummaryFormats();

class CDeVovizaSheet : public win32::CPropertySheet {
 public:
  using NotifyItem = ::NotifyItem;

  static constexpr UINT_PTR kQueueTimer = 7463;
  static constexpr UINT kQueueBusyMs = 5000;  // from one popup to the next
  static constexpr UINT kQueueSoonMs = 200;
  // Something held while the system is busy: no event tells when that ends.
  static constexpr UINT kHeldBusyPollMs = 5000;
  // With nothing to show, the timer waits for the next change of what holds
  // (pause end, quiet hours), but never longer than this: a clock moved
  // without notice is caught up with by then.
  static constexpr UINT kQueueLongestMs = 10 * 60 * 1000;
  // Only when the instance event's wait could not be registered.
  static constexpr UINT kInstancePollMs = 1000;
  // Shutdown waits this long in all for the workers. One still inside a
  // request then is left running: it writes nothing that is saved, and the
  // process ends without destroying what it reads.
  static constexpr DWORD kWorkerWaitMs = 1500;
  // Posted from the thread pool when the named instance event is set.
  static constexpr UINT kInstanceEventMessage = WM_APP + 16;
  // Posted to itself once the sheet's creation is over.
  static constexpr UINT kParkFocusMessage = WM_APP + 17;

  explicit CDeVovizaSheet(const std::wstring& caption);
  ~CDeVovizaSheet() override;

  // The named instance event (Part of the start-up); watched, never closed here.
  HANDLE m_hInstanceEvent = nullptr;

  // After the loop ended: a worker that did not end within its wait still
  // runs, so this object must not be destroyed.
  bool HasRunningWorker() const;
  // The shutdown routine ran (settings saved, the end logged).
  bool HasShutDown() const { return m_bShutDown; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  bool OnCommand(UINT id);
  void OnSysCommand(WPARAM wParam, LPARAM lParam, LRESULT& result, bool& handled);
  void OnQueueTimer();
  // Sets the queue timer for what comes next: the next popup at its pace, a
  // held system-busy poll, or the next change of what holds.
  void ArmQueueTimer(attention::Hold hold);
  void AskAndShutDown();
  void ShutDown();
  void GoToWebAccess();
  void OpenMakerPage();
  void OnNotifierClicked(WPARAM wParam, LPARAM lParam);
  void OnBalloonClicked();
  // Opens the web access, signed on, at the page of the item's kind. Takes a
  // copy: the popup or the next balloon may replace the item meanwhile.
  void OpenItem(NotifyItem item);  // a copy: the popup may replace its item meanwhile
  void OnNotifierClosed(LPARAM lParam);
  void OnSummaryResult(LPARAM lParam);
  void OnCheckFailed(LPARAM lParam);
  // A check of the account that failed: logged, kept in the status, told in the tooltip.
  void RecordFailure(const TLoginConfig& account, account_status::Failure failure, int httpStatus = 0,
                     const std::wstring& message = std::wstring());
  void ForgetAccountsNotChecked();
  void OnNewVersion();
  void OnNewNotification();
  void FeedPopup();
  void ShowFromTray();
  void StartRunning(bool atStart);
  void OnTrayIconShown(bool shown);
  void StartWorkers();
  void WatchInstanceEvent();
  void TellMissingPasswords();
  void PollRestoredPasswords();
  // Applies the hold rule: holds what waits in the queue, queues the catch-up
  // when the hold is over, and shows the icon and tooltip that go with it.
  attention::Hold UpdateAttention();
  // The tooltip, and the icon that goes with the accounts' state and the hold.
  void SetTip(const std::wstring& tip);
  void LoadTrayIcons();
  HICON RestingTrayIcon() const;
  void UpdateTrayIcon();
  void OnTrayIconSizeChanged();
  void AdjustPauseMenu(HMENU menu);
  bool WaitForWorker(win32::UniqueHandle& thread, ULONGLONG deadline);

  win32::UniqueIcon m_hIcon;
  win32::UniqueIcon m_hSmallIcon;
  win32::UniqueIcon m_hPausedIcon;
  win32::UniqueIcon m_hFailingIcon;
  HICON m_hTrayIcon = nullptr;  // the icon at rest, as the tray was told
  CSystemTray m_tray;
  CPageConnect m_pageConnect;
  CPageAlert m_pageAlert;
  CPageEtc m_pageEtc;
  CPageInfo m_pageInfo;
  CTaskbarNotifier m_popup;
  CSessionWindow m_sessionWindow;
  win32::CEventWatch m_instanceWatch;  // posts kInstanceEventMessage
  win32::UniqueHandle m_hPollingThread;
  win32::UniqueHandle m_hVersionThread;
  win32::UniqueHandle m_hStopEvent;
  win32::UniqueHandle m_hCheckNowEvent;
  bool m_bHiddenInTray = false;
  bool m_bSummaryDialogOpen = false;
  CDlgSummary* m_pSummaryDialog = nullptr;
  std::deque<NotifyItem> m_queue;
  ULONGLONG m_ullNextFeed = 0;  // tick count before which no popup follows the last
  // What the last balloon showed, for its click (the shell names no balloon).
  std::optional<NotifyItem> m_balloonItem;
  // Accounts in use told that their password must be entered again; each is
  // told once, and again only after a password was saved for it.
  std::vector<account_key::TAccountKey> m_listNoPasswordTold;
  TUpdateParam m_updateParam{};
  bool m_bShutDown = false;
  bool m_bRunning = false;  // popup, workers and queue timer started
  bool m_bWorkerAbandoned = false;
  CAttentionGate m_attention;
  bool m_bPausedLook = false;
  bool m_bCatchUpSound = false;           // the catch-up's one sound is still to come
  account_status::CStatusBoard m_status;  // every checked account's last outcome
  std::wstring m_strTip;                  // the tooltip without the status and hold lines
  std::wstring m_strShownTip;
};
