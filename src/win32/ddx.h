// Dialog data exchange: moves values between a dialog's controls and the
// members of its object, in either direction, with the standard checks.
//
// A page's DoDataExchange calls the DDX_/DDV_ helpers in order. When a check
// fails while reading the controls, the helper has already told the user
// (message box captioned with the application title) and focused the control;
// the exchange is then marked failed and every later helper of the same pass
// does nothing, so the members after the failing one keep their values.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

class CDataExchange {
 public:
  CDataExchange(HWND dialog, bool saveAndValidate) : m_hDialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

  HWND Dialog() const { return m_hDialog; }
  // true: controls to members (with checks); false: members to controls.
  bool IsSaving() const { return m_bSaveAndValidate; }
  bool Failed() const { return m_bFailed; }
  // The control of the last DDX_ call; DDV_ checks report on it.
  int LastControl() const { return m_nLastControl; }

  // Used by the helpers: the control's window, remembered for DDV_ checks.
  HWND PrepareControl(int id);
  // Shows text (warning icon), focuses the last control (selecting an edit's
  // text) and marks the exchange failed.
  void Fail(const std::wstring& text);

 private:
  HWND m_hDialog;
  bool m_bSaveAndValidate;
  bool m_bFailed = false;
  int m_nLastControl = 0;
};

// Text of an edit. Writing also limits what can be typed (EM_LIMITTEXT) when
// maxChars > 0; reading fails with the length message when the text is longer.
void DDX_Text(CDataExchange& dx, int id, std::wstring& value, int maxChars = 0);

// A decimal number of an edit. Reading fails with "Please enter an integer."
// for an empty or non-numeric text; a number beyond UINT's range reads as
// UINT's maximum so that the range check that follows reports it.
void DDX_Text(CDataExchange& dx, int id, UINT& value);

// Range check of the number just exchanged (reading only): fails with
// "Please enter an integer between min and max." and leaves value as read.
void DDV_MinMaxUInt(CDataExchange& dx, UINT value, UINT minValue, UINT maxValue);

// Check box state: 0 clear, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange& dx, int id, BOOL& value);

// Binds a control's window handle (both directions; never fails).
void DDX_Control(CDataExchange& dx, int id, HWND& control);

// Binds a control to an object that takes over its messages, once: any type
// with GetSafeHwnd() and Subclass(HWND), such as a win32::CWnd.
template <typename Wnd>
void DDX_Control(CDataExchange& dx, int id, Wnd& control) {
  HWND hWnd = dx.PrepareControl(id);
  if (dx.Failed() || !hWnd || control.GetSafeHwnd()) return;
  control.Subclass(hWnd);
}

}  // namespace win32
