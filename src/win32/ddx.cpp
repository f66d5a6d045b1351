// Dialog data exchange between controls and members, with the checks and the
// messages of a failed check.
#include "win32/ddx.h"

#include <climits>

#include "res/resource.h"
#include "win32/message_box.h"
#include "win32/resources.h"
#include "win32/window.h"

namespace win32 {

namespace {

// Blanks here are the space and the tab; a line break or other white space counts as an invalid
// character.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t'; }

// Digits only, surrounding blanks allowed; saturates at UINT_MAX.
bool ParseUnsigned(const std::wstring& text, UINT& value) {
  // i and end close in on the number from both sides. Blanks between digits stay and fail the
  // digit test, so " 12 " reads as 12 while "1 2" is refused.
  size_t i = 0, end = text.size();
  while (i < end && IsSpace(text[i])) ++i;
  while (end > i && IsSpace(text[end - 1])) --end;
  if (i == end) return false;
  unsigned long long number = 0;
  for (; i < end; ++i) {
    if (text[i] < L'0' || text[i] > L'9') return false;
    number = number * 10 + static_cast<unsigned>(text[i] - L'0');
    // Holding number at 4294967296 keeps the next step at 42949672969 or less, so the 64-bit
    // product cannot overflow however long the text is.
    if (number > UINT_MAX) number = UINT_MAX + 1ULL;  // keep going: later characters may still be invalid
  }
  value = number > UINT_MAX ? UINT_MAX : static_cast<UINT>(number);
  return true;
}

}  // namespace

HWND CDataExchange::PrepareControl(int id) {
  // Null makes the helpers return before they touch their value, and m_nLastControl stays on the
  // control that failed.
  if (m_bFailed) return nullptr;
  m_nLastControl = id;
  return ::GetDlgItem(m_hDialog, id);
}

void CDataExchange::Fail(const std::wstring& text) {
  HWND control = ::GetDlgItem(m_hDialog, m_nLastControl);
  AppMessageBox(m_hDialog, text, MB_OK | MB_ICONEXCLAMATION);
  FocusAndSelect(control);
  m_bFailed = true;
}

void DDX_Text(CDataExchange& dx, int id, std::wstring& value, int maxChars) {
  HWND control = dx.PrepareControl(id);
  if (!control) return;
  if (dx.IsSaving()) {
    // The member takes the text before the length check, so after a failure it holds the overlong
    // text.
    value = win32::WindowText(control);
    if (maxChars > 0 && value.size() > static_cast<size_t>(maxChars)) {
      dx.Fail(FormatResString(IDS_ENTER_MAX_CHARS, maxChars));
    }
  } else {
    if (maxChars > 0) ::SendMessageW(control, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
    ::SetWindowTextW(control, value.c_str());
  }
}

void DDX_Text(CDataExchange& dx, int id, UINT& value) {
  HWND control = dx.PrepareControl(id);
  if (!control) return;
  if (dx.IsSaving()) {
    // Parsing into a local leaves value untouched when the text is refused.
    UINT number = 0;
    if (!ParseUnsigned(win32::WindowText(control), number)) {
      dx.Fail(LoadResString(IDS_ENTER_INTEGER));
      return;
    }
    value = number;
  } else {
    ::SetWindowTextW(control, std::to_wstring(value).c_str());
  }
}

void DDV_MinMaxUInt(CDataExchange& dx, UINT value, UINT minValue, UINT maxValue) {
  // Must follow the DDX_ call of the same control, since Fail reports on the last one prepared.
  // Both bounds are allowed values.
  if (dx.Failed() || !dx.IsSaving()) return;
  if (value < minValue || value > maxValue) {
    // The string table formats with %d; the bounds of our callers fit an int.
    dx.Fail(FormatResString(IDS_ENTER_INTEGER_RANGE, static_cast<int>(minValue), static_cast<int>(maxValue)));
  }
}

void DDX_Check(CDataExchange& dx, int id, BOOL& value) {
  HWND control = dx.PrepareControl(id);
  if (!control) return;
  if (dx.IsSaving()) {
    LRESULT state = ::SendMessageW(control, BM_GETCHECK, 0, 0);
    value = state == BST_CHECKED ? 1 : state == BST_INDETERMINATE ? 2 : 0;
  } else {
    // A value other than 0 and 2 shows as checked, so -1 is written as checked and reads back as
    // 1.
    WPARAM state = value == 0 ? BST_UNCHECKED : value == 2 ? BST_INDETERMINATE : BST_CHECKED;
    ::SendMessageW(control, BM_SETCHECK, state, 0);
  }
}

void DDX_Control(CDataExchange& dx, int id, HWND& control) {
  HWND hWnd = dx.PrepareControl(id);
  if (hWnd) control = hWnd;
}

}  // namespace win32
