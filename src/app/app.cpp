// The application object's start-up and shutdown: it owns the single-instance
// event, the settings object's lifetime and the main sheet while it runs.
#include "app/app.h"

#include <commctrl.h>
#include <objbase.h>

#include <memory>

#include "core/diagnostic_log.h"
#include "pages/connection_test.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "ui/main_sheet.h"
#include "win32/handles.h"
#include "win32/message_box.h"
#include "win32/profile.h"
#include "win32/program_log.h"
#include "win32/resources.h"
#include "win32/startup_marks.h"
#include "win32/window.h"

namespace {

constexpr wchar_t kInstanceEventName[] = L"Local\\VeltaroNotifier";
constexpr wchar_t kCompany[] = L"Zentro";

// COM on the user-interface thread for its whole run: the popup hands its
// accessible object to screen readers through it, and the shell's functions
// expect it.
class CComApartment {
 public:
  CComApartment() : m_bInitialized(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~CComApartment() {
    if (m_bInitialized) ::CoUninitialize();
  }
  CComApartment(const CComApartment&) = delete;
  CComApartment& operator=(const CComApartment&) = delete;

 private:
  bool m_bInitialized;
};

}  // namespace

CDeVovizaApp::CDeVovizaApp() = default;

CDeVovizaApp::~CDeVovizaApp() = default;

CDeVovizaApp& TheApp() {
  static CDeVovizaApp app;
  return app;
}

BOOL CDeVovizaApp::InitInstance() {
  CComApartment com;
  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof(icc);
  icc.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&icc);
  win32::StartupMark("com_and_controls");

  win32::SetRegistryKey(kCompany);

  // A failure to create the event (an object of another kind holds the name)
  // leaves the program without the guard and without the outside stop.
  win32::UniqueHandle instanceEvent(::CreateEventW(nullptr, FALSE, FALSE, kInstanceEventName));
  if (instanceEvent && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    instanceEvent.reset();
    win32::AppMessageBox(nullptr, win32::LoadResString(IDS_ALREADY_RUNNING), MB_OK | MB_ICONINFORMATION);
    return FALSE;
  }
  win32::StartupMark("instance_event");

  CNotifierConfig* config = GetConfig();  // made here, with its data folders
  win32::StartupMark("config_folders");
  config->LoadSettings();
  win32::StartupMark("settings");
  win32::LogEvent(diagnostic_log::ProgramEvent(true, config->m_nVersion));
  win32::StartupMark("log_start");

  auto sheet = std::make_unique<CDeVovizaSheet>(win32::LoadResString(IDS_SHEET_CAPTION));
  sheet->m_hInstanceEvent = instanceEvent.get();
  win32::StartupMark("sheet_object");
  sheet->RunModeless(nullptr);
  win32::SetMainWindow(nullptr);
  // A sheet that could not start never ran its shutdown.
  if (!sheet->HasShutDown()) win32::LogEvent(diagnostic_log::ProgramEvent(false, config->m_nVersion));

  if (sheet->HasRunningWorker() || !CConnectionTest::WaitForAllThreads(0)) {
    // A worker or a connection test is still inside a request and may yet
    // read the settings or its start record in the sheet, or write to the
    // log: the settings are saved, the window and its icon are gone, so end
    // the process without destroying what the thread could touch.
    instanceEvent.reset();
    ::ExitProcess(0);
  }
  sheet.reset();

  DestroyConfig();
  instanceEvent.reset();
  return FALSE;
}
