// Test helper: the balloons the notification area shows. The shell draws each
// as a tooltip window of its own process in balloon style; its window text is
// the balloon's text. Wine's tooltips cannot tell their title (no
// TTM_GETTITLE): it shows only in the balloon's size and on screen.
#pragma once

// windows.h first: the other platform headers build on it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cwchar>
#include <string>
#include <vector>

namespace balloon {

struct TShown {
  HWND m_hWnd;
  std::wstring m_strText;
  RECT m_rc;
};

// Every balloon on screen: visible top-level tooltip windows in balloon style.
inline std::vector<TShown> Shown() {
  std::vector<HWND> windows;
  ::EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        wchar_t cls[64] = {};
        ::GetClassNameW(h, cls, 64);
        if (std::wcscmp(cls, TOOLTIPS_CLASSW) == 0 && ::IsWindowVisible(h) &&
            (::GetWindowLongW(h, GWL_STYLE) & TTS_BALLOON)) {
          reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  std::vector<TShown> shown;
  for (HWND h : windows) {
    TShown s{h, {}, {}};
    DWORD_PTR length = 0;
    if (::SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
      std::wstring text(length + 1, L'\0');
      DWORD_PTR got = 0;
      ::SendMessageTimeoutW(h, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 2000,
                            &got);
      text.resize(got);
      s.m_strText = text;
    }
    ::GetWindowRect(h, &s.m_rc);
    shown.push_back(s);
  }
  return shown;
}

}  // namespace balloon
