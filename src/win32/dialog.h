// A modal dialog on a dialog template of the program's resources. The object
// travels through DialogBoxParamW's lParam and is tied to the window at
// WM_INITDIALOG; messages arrive at HandleMessage, a plain switch in the
// derived class.
#pragma once

#include <windows.h>

namespace win32 {

class CDialog {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr);
  virtual ~CDialog() = default;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog; returns the value given to EndDialog, or -1 when the
  // dialog could not be created.
  INT_PTR DoModal();
  HWND GetSafeHwnd() const { return m_hWnd; }

 protected:
  // Default: TRUE (the system focuses the first control).
  virtual BOOL OnInitDialog();
  // Default: EndDialog(IDOK) / EndDialog(IDCANCEL).
  virtual void OnOK();
  virtual void OnCancel();
  // Every other message; return FALSE when not handled. WM_COMMAND IDOK and
  // IDCANCEL reach OnOK/OnCancel unless HandleMessage returns TRUE for them.
  virtual INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void EndDialog(INT_PTR result);
  // The result of a notification for the dialog manager (DWLP_MSGRESULT).
  void SetMsgResult(LONG_PTR result);

  HWND m_hWnd = nullptr;
  HWND m_hParent;
  UINT m_nTemplateId;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

}  // namespace win32
