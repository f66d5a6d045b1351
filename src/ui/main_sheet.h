// The main window: the options sheet with its four pages, which owns the tray
// icon, the popup, the polling schedule and the version check's thread, and
// routes every message of the user interface. It decides nothing about
// notifications: it turns messages into events for the announcer
// (core/announcer.h) and carries out the actions the announcer returns. It is shown on screen or hidden in the
// notification area for the program's whole life; its shutdown routine saves
// the options, stops the workers and ends the message loop.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "core/announcer.h"
#include "core/notify_item.h"
#include "net/polling_worker.h"
#include "net/version_check.h"
#include "pages/dlg_recent.h"
#include "pages/dlg_summary.h"
#include "pages/page_alert.h"
#include "pages/page_connect.h"
#include "pages/page_etc.h"
#include "pages/page_info.h"
#include "settings/notifier_config.h"
#include "ui/announcer_support.h"
#include "ui/session_window.h"
#include "ui/system_tray.h"
#include "ui/taskbar_notifier.h"
#include "win32/handles.h"
#include "win32/messages.h"
#include "win32/property_sheet.h"

class CDeVovizaSheet : public win32::CPropertySheet {
 public:
  using NotifyItem = ::NotifyItem;

  static constexpr UINT_PTR kQueueTimer = 7463;
  static constexpr UINT_PTR kPollTimer = 7464;      // the wait before the next check
  static constexpr UINT_PTR kInstanceTimer = 7465;  // while a modal loop runs
  // How often the instance event is looked at while a modal loop runs.
  static constexpr UINT kInstancePollMs = 1000;
  // Shutdown waits this long in all for the workers. One still inside a
  // request then is left running: it writes nothing that is saved, and the
  // process ends without destroying what it reads.
  static constexpr DWORD kWorkerWaitMs = 1500;

  explicit CDeVovizaSheet(const std::wstring& caption);
  ~CDeVovizaSheet() override;

  // The named instance event the start-up made; watched, never closed here.
  HANDLE m_hInstanceEvent = nullptr;

  // After the loop ended: a worker or a connection test that did not end
  // within the wait still runs, so this object must not be destroyed.
  bool HasRunningWorker() const;
  // The shutdown routine ran (settings saved, the end logged).
  bool HasShutDown() const { return m_bShutDown; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The announcer's actions, in order.
  void CarryOut(const announcer::TActions& actions);
  void PlayAlertSound(const std::wstring& path);
  void ShowItem(const NotifyItem& item, bool balloon);
  void ShowWarning();
  void WakeIn(int64_t ms);
  // What the announcer knows of the settings and the accounts.
  static announcer::TSettings CurrentSettings();
  static std::vector<announcer::TAccount> CurrentAccounts();

  bool OnCommand(UINT id);
  void OnSysCommand(WPARAM wParam, LPARAM lParam, LRESULT& result, bool& handled);
  void OnQueueTimer();
  void AskAndShutDown();
  void ShutDown();
  void GoToWebAccess();
  void OpenMakerPage();
  void OnNotifierClicked(WPARAM wParam, LPARAM lParam);
  void OnBalloonClicked();
  // Opens the web access, signed on, at the page of the item's kind. Takes a
  // copy: the popup or the next balloon may replace the item meanwhile.
  void OpenItem(NotifyItem item);
  void OnNotifierClosed(LPARAM lParam);
  void OnSummaryResult(LPARAM lParam);
  void OnCheckFailed(LPARAM lParam);
  void OnNewVersion(LPARAM lParam);
  void OpenSummaryDialog();
  void OpenRecentDialog();
  // The recent notifications changed: the open window shows them anew.
  void ShowRecentChanges();
  void ShowFromTray();
  void StartRunning(bool atStart);
  // Makes the popup when first needed; false when it cannot be made.
  bool EnsurePopup();
  void OnTrayIconShown(bool shown);
  void StartWorkers();
  void StartVersionCheck();
  // The main loop waits for the instance event whenever no check does.
  void WatchInstanceEvent();
  static void OnModalLoop(void* context, bool running);
  void LoadTrayIcons();
  void ShowRestingIcon();
  void OnTrayIconSizeChanged();
  void AdjustPauseMenu(HMENU menu);
  bool WaitForWorker(win32::UniqueHandle& thread, ULONGLONG deadline);

  win32::UniqueIcon m_hIcon;
  win32::UniqueIcon m_hSmallIcon;
  win32::UniqueIcon m_hPausedIcon;
  win32::UniqueIcon m_hFailingIcon;
  HICON m_hTrayIcon = nullptr;  // the icon at rest, as the tray was told
  announcer::Icon m_eRestingIcon = announcer::Icon::kNormal;
  CSystemTray m_tray;
  CPageConnect m_pageConnect;
  CPageAlert m_pageAlert;
  CPageEtc m_pageEtc;
  CPageInfo m_pageInfo;
  // The bench notes how long the first showing of each took.
  bool m_bSheetShownOnce = false;
  bool m_bPopupShownOnce = false;
  CTaskbarNotifier m_popup;
  CSessionWindow m_sessionWindow;
  CPollingSchedule m_polling;
  win32::UniqueHandle m_hVersionThread;
  win32::UniqueHandle m_hStopEvent;
  bool m_bHiddenInTray = false;
  bool m_bAfterStart = false;  // WM_AFTER_START was handled
  bool m_bSummaryDialogOpen = false;
  CDlgSummary* m_pSummaryDialog = nullptr;
  CDlgRecent* m_pRecentDialog = nullptr;  // while it is open
  uint64_t m_nRecentShown = 0;            // the announcer's RecentVersion() it shows
  // What the last balloon showed, for its click (the shell names no balloon).
  std::optional<NotifyItem> m_balloonItem;
  // The warning to show at WM_SHOW_WARNING: once the handler that was told
  // has returned, as a box opened inside a handler lets its own message loop
  // run that handler again.
  std::wstring m_strWarning;
  // The alert sound's bytes while the system plays them (SND_MEMORY).
  std::string m_strAlertSound;
  TUpdateParam m_updateParam{};
  bool m_bShutDown = false;
  bool m_bRunning = false;  // popup, workers and queue timer started
  bool m_bWorkerAbandoned = false;
  CSystemWorld m_world;
  announcer::CAnnouncer m_announcer;
};
