// Shared by the page tests: catching the program's message boxes on the test
// thread, resetting the program's registry state, and a real options sheet
// with the four pages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "settings/notifier_config.h"
#include "pages/page_alert.h"
#include "pages/page_connect.h"
#include "pages/page_etc.h"
#include "pages/page_info.h"
#include "win32/profile.h"
#include "win32/property_sheet.h"

namespace pagetest {

struct CaughtBox {
  std::wstring caption;
  std::wstring text;
};

// While alive, every message box this thread opens is recorded and answered
// with its default button, so a test never blocks on one.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher();
  ~MessageBoxCatcher();
  MessageBoxCatcher(const MessageBoxCatcher&) = delete;
  MessageBoxCatcher& operator=(const MessageBoxCatcher&) = delete;
  const std::vector<CaughtBox>& Boxes() const { return m_boxes; }
  void Clear() { m_boxes.clear(); }

 private:
  static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam);
  HHOOK m_hook = nullptr;
  std::vector<CaughtBox> m_boxes;
};

// Removes the program's key and the Run value, and starts a fresh settings
// object under the company key the program uses.
void ResetProgramState();
// Reloads the settings from the registry into a fresh settings object.
CNotifierConfig* ReloadConfig();

std::wstring ReadRunValue(bool* exists = nullptr, DWORD* type = nullptr);
void WriteRunValueText(const std::wstring& text);

void PumpMessages();
std::wstring ControlText(HWND page, int id);
void SetControlText(HWND page, int id, const std::wstring& text);
std::vector<std::wstring> ComboItems(HWND page, int id);
std::wstring ComboSelection(HWND page, int id);  // empty when nothing is selected
bool IsChecked(HWND page, int id);
void SetChecked(HWND page, int id, bool checked);

// The four pages in a real sheet, as the main sheet adds them.
struct TestSheet {
  TestSheet();
  ~TestSheet();
  // Shows the page (creating its window) and returns the page's window.
  HWND Show(win32::CPropertyPage& page);

  CPageConnect connect;
  CPageAlert alert;
  CPageEtc etc;
  CPageInfo info;
  win32::CPropertySheet sheet{L"test sheet"};
};

}  // namespace pagetest
