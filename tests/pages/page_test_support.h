// Shared by the page tests: resetting the program's registry state, reading
// and setting controls, and a real options sheet with the four pages.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "pages/page_alert.h"
#include "pages/page_connect.h"
#include "pages/page_etc.h"
#include "pages/page_info.h"
#include "settings/notifier_config.h"
#include "win32/profile.h"
#include "win32/property_sheet.h"

namespace pagetest {

// Removes the program's keys and the Run value, and starts a fresh settings
// object under the company key the program uses.
void ResetProgramState();
// Reloads the settings from the registry into a fresh settings object.
CNotifierConfig* ReloadConfig();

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
