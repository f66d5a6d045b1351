// The modal dialog base: ties the object to its window at WM_INITDIALOG and
// keeps exceptions out of the dialog manager.
#include "win32/dialog.h"

#include "win32/dpi.h"
#include "win32/modal_loop.h"
#include "win32/resources.h"

namespace win32 {

CDialog::CDialog(UINT templateId, HWND parent) : m_hParent(parent), m_nTemplateId(templateId) {}

INT_PTR CDialog::DoModal() {
  // Lives until the dialog has ended, because DialogBoxParamW returns only then.
  CModalLoop modal;
  return ::DialogBoxParamW(ResourceInstance(), MAKEINTRESOURCEW(m_nTemplateId), m_hParent, &CDialog::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog() { return TRUE; }

void CDialog::OnOK() { EndDialog(IDOK); }

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

INT_PTR CDialog::HandleMessage(UINT, WPARAM, LPARAM) { return FALSE; }

void CDialog::EndDialog(INT_PTR result) {
  // m_hWnd is null before WM_INITDIALOG and after WM_NCDESTROY, so a call outside that span does
  // nothing.
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

void CDialog::SetMsgResult(LONG_PTR result) {
  if (m_hWnd) ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CDialog* self = nullptr;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CDialog*>(lParam);
    ::SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
    self->m_hWnd = hWnd;
  } else {
    self = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
  }
  // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object yet and get the
  // default handling.
  if (!self) return FALSE;
  INT_PTR result = FALSE;
  try {
    if (msg == WM_INITDIALOG) {
      result = self->OnInitDialog();
    } else {
      // The derived class sees each message first; a non-zero result keeps the defaults below from
      // running.
      result = self->HandleMessage(msg, wParam, lParam);
      if (!result && msg == WM_DPICHANGED) {
        MoveToSuggestedRect(hWnd, lParam);
        result = TRUE;
      }
      // The high word is 0 for a button click or menu item and 1 for an accelerator; higher
      // notification codes are not taken as OK or Cancel.
      if (!result && msg == WM_COMMAND && HIWORD(wParam) <= 1) {
        if (LOWORD(wParam) == IDOK) {
          self->OnOK();
          result = TRUE;
        } else if (LOWORD(wParam) == IDCANCEL) {
          self->OnCancel();
          result = TRUE;
        }
      }
    }
  } catch (...) {
    // Nothing may unwind through the dialog manager.
    result = FALSE;
  }
  // Untied only after the handler has run, and outside the try block, so it happens even if the
  // handler threw. The object must therefore outlive this message.
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
    self->m_hWnd = nullptr;
  }
  return result;
}

}  // namespace win32
