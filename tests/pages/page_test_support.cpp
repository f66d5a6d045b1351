// The page tests' registry reset, control access and options sheet.
#include "page_test_support.h"

#include <gtest/gtest.h>

#include "common/registry.h"
#include "common/wait.h"
#include "win32/window.h"

namespace pagetest {

// The old settings object goes before the registry state is deleted, and the load comes last, so
// the new object is filled from the emptied registry and nothing an earlier case left in memory
// survives into the next one.
void ResetProgramState() {
  DestroyConfig();
  win32::SetRegistryKey(L"Zentro");
  testreg::DeleteProgramState();
  GetConfig()->LoadSettings();
}

CNotifierConfig* ReloadConfig() {
  DestroyConfig();
  GetConfig()->LoadSettings();
  return GetConfig();
}

std::wstring ControlText(HWND page, int id) { return win32::WindowText(::GetDlgItem(page, id)); }

void SetControlText(HWND page, int id, const std::wstring& text) {
  ::SetWindowTextW(::GetDlgItem(page, id), text.c_str());
}

std::vector<std::wstring> ComboItems(HWND page, int id) {
  HWND box = ::GetDlgItem(page, id);
  std::vector<std::wstring> items;
  LRESULT count = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // CB_GETLBTEXT takes no buffer size, so an item must fit into 255 characters plus the
    // terminator.
    wchar_t text[256] = {};
    ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    items.emplace_back(text);
  }
  return items;
}

std::wstring ComboSelection(HWND page, int id) {
  HWND box = ::GetDlgItem(page, id);
  LRESULT index = ::SendMessageW(box, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return std::wstring();
  wchar_t text[256] = {};
  ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

bool IsChecked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

void SetChecked(HWND page, int id, bool checked) { ::CheckDlgButton(page, id, checked ? BST_CHECKED : BST_UNCHECKED); }

TestSheet::TestSheet() {
  sheet.AddPage(&connect);
  sheet.AddPage(&alert);
  sheet.AddPage(&etc);
  sheet.AddPage(&info);
  EXPECT_TRUE(sheet.Create());
  testutil::PumpMessages();
}

TestSheet::~TestSheet() {
  // The sheet's windows are destroyed while the page members still exist; pumping afterwards
  // handles the messages this left in the queue.
  sheet.Destroy();
  testutil::PumpMessages();
}

// The returned window is that of the page asked for, even when the page in front refused to be
// left. A test that cares about the switch has to check GetActivePage itself.
HWND TestSheet::Show(win32::CPropertyPage& page) {
  // Selecting the page in front again would read it back once more.
  if (sheet.GetActivePage() != &page) sheet.SetActivePage(&page);
  testutil::PumpMessages();
  return page.GetSafeHwnd();
}

}  // namespace pagetest
