#include "page_test_support.h"

#include <gtest/gtest.h>

namespace pagetest {

namespace {

MessageBoxCatcher* g_catcher = nullptr;

std::wstring TextOf(HWND hWnd) {
  wchar_t buffer[2048] = {};
  ::GetWindowTextW(hWnd, buffer, 2048);
  return buffer;
}

BOOL CALLBACK CollectStatic(HWND child, LPARAM lParam) {
  wchar_t cls[32] = {};
  ::GetClassNameW(child, cls, 32);
  auto* text = reinterpret_cast<std::wstring*>(lParam);
  std::wstring t = TextOf(child);
  // The message text is the longest static text of the box.
  if (::lstrcmpiW(cls, L"Static") == 0 && t.size() > text->size()) *text = t;
  return TRUE;
}

}  // namespace

MessageBoxCatcher::MessageBoxCatcher() {
  g_catcher = this;
  m_hook = ::SetWindowsHookExW(WH_CBT, &CbtProc, nullptr, ::GetCurrentThreadId());
}

MessageBoxCatcher::~MessageBoxCatcher() {
  if (m_hook) ::UnhookWindowsHookEx(m_hook);
  g_catcher = nullptr;
}

LRESULT CALLBACK MessageBoxCatcher::CbtProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && g_catcher) {
    HWND box = reinterpret_cast<HWND>(wParam);
    wchar_t cls[32] = {};
    ::GetClassNameW(box, cls, 32);
    // Property sheets are dialogs too; a message box is an owned top-level
    // dialog without tabs.
    if (::lstrcmpW(cls, L"#32770") == 0 && !::FindWindowExW(box, nullptr, L"SysTabControl32", nullptr)) {
      CaughtBox caught;
      caught.caption = TextOf(box);
      ::EnumChildWindows(box, &CollectStatic, reinterpret_cast<LPARAM>(&caught.text));
      g_catcher->m_boxes.push_back(caught);
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

void ResetProgramState() {
  DestroyConfig();
  win32::SetRegistryKey(L"Zentro");
  ::RegDeleteTreeW(HKEY_CURRENT_USER, win32::ProfileKeyPath().c_str());
  HKEY run = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_WRITE, &run) == ERROR_SUCCESS) {
    ::RegDeleteValueW(run, kRunValueName);
    ::RegCloseKey(run);
  }
  GetConfig()->LoadSettings();
}

CNotifierConfig* ReloadConfig() {
  DestroyConfig();
  GetConfig()->LoadSettings();
  return GetConfig();
}

std::wstring ReadRunValue(bool* exists, DWORD* type) {
  wchar_t data[1024] = {};
  DWORD size = sizeof(data) - sizeof(wchar_t);
  DWORD valueType = 0;
  LSTATUS status =
      ::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath, kRunValueName, RRF_RT_ANY | RRF_NOEXPAND, &valueType, data, &size);
  if (exists) *exists = status == ERROR_SUCCESS;
  if (type) *type = valueType;
  return status == ERROR_SUCCESS ? std::wstring(data) : std::wstring();
}

void WriteRunValueText(const std::wstring& text) {
  HKEY run = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(run, kRunValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(run);
}

void PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

std::wstring ControlText(HWND page, int id) { return TextOf(::GetDlgItem(page, id)); }

void SetControlText(HWND page, int id, const std::wstring& text) {
  ::SetWindowTextW(::GetDlgItem(page, id), text.c_str());
}

std::vector<std::wstring> ComboItems(HWND page, int id) {
  HWND box = ::GetDlgItem(page, id);
  std::vector<std::wstring> items;
  LRESULT count = ::SendMessageW(box, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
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
  PumpMessages();
}

TestSheet::~TestSheet() {
  sheet.Destroy();
  PumpMessages();
}

HWND TestSheet::Show(win32::CPropertyPage& page) {
  // Selecting the page in front again would read it back once more.
  if (sheet.GetActivePage() != &page) sheet.SetActivePage(&page);
  PumpMessages();
  return page.GetSafeHwnd();
}

}  // namespace pagetest
