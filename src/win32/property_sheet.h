// A property sheet with pages on dialog templates, over the system's own
// PropertySheetW. The sheet runs modeless under our own message loop
// (PropSheet_IsDialogMessage), so that posting WM_QUIT ends it; the sheet
// object owns nothing of its pages but their registration order.
//
// Page contract:
// - A page's window exists only after the page was shown once; GetSafeHwnd()
//   is null before that and after the sheet is destroyed.
// - The sheet's OK (ApplyPages) calls first OnKillActive() on the active page
//   (a failure means the page already told the user why; the sheet stays as
//   it is), then OnApply() on each applied page whose window exists, in page
//   order. A page's OnApply() returning FALSE vetoes OK: no later page is
//   applied and the sheet stays on screen. If that page is not the active one
//   the sheet brings it forward; a page that wants a field corrected may call
//   GetSheet()->SetActivePage(this) itself and then focus the control before
//   returning FALSE (the sheet then leaves the focus alone).
// - HandleMessage receives every message the page's dialog procedure gets
//   except WM_INITDIALOG and the PSN_SETACTIVE/PSN_KILLACTIVE/PSN_APPLY
//   notifications; return the dialog procedure's result (FALSE: not handled).
//   To return a notification result, call SetMsgResult() and return TRUE.
// - UpdateData(save) builds `CDataExchange dx(m_hWnd, save)` (win32/ddx.h),
//   runs DoDataExchange(dx) and returns !dx.Failed(); a failing exchange
//   reports to the user and focuses its control itself. The page keeps
//   DWLP_USER for the base.
#pragma once

#include <windows.h>
// The property sheet header needs the base types first.
#include <prsht.h>

#include <string>
#include <vector>

#include "win32/window.h"

namespace win32 {

class CDataExchange;  // data exchange helpers (win32/ddx.h)
class CPropertySheet;

class CPropertyPage {
 public:
  explicit CPropertyPage(UINT templateId);
  virtual ~CPropertyPage();
  CPropertyPage(const CPropertyPage&) = delete;
  CPropertyPage& operator=(const CPropertyPage&) = delete;

  HWND GetSafeHwnd() const;               // null until the page's window exists
  bool UpdateData(bool saveAndValidate);  // runs DoDataExchange; false when validation failed
  virtual BOOL OnApply();                 // default TRUE; the sheet's OK calls it for pages whose window exists
  UINT GetTemplateId() const { return m_nTemplateId; }
  CPropertySheet* GetSheet() const { return m_pSheet; }

 protected:
  virtual BOOL OnInitDialog();  // default: UpdateData(false); return TRUE
  virtual void DoDataExchange(CDataExchange& dx);
  virtual BOOL OnSetActive();                                             // default TRUE
  virtual BOOL OnKillActive();                                            // default: UpdateData(true)
  virtual INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);  // other messages; return FALSE if unhandled
  // The result of a notification or message for the dialog manager (DWLP_MSGRESULT).
  void SetMsgResult(LONG_PTR result);
  // Makes this the sheet's active page and focuses the control, its text
  // selected: for an OnApply that refuses until a field is corrected.
  void BringForward(int controlId);

  HWND m_hWnd = nullptr;

 private:
  friend class CPropertySheet;
  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static UINT CALLBACK PageCallback(HWND hWnd, UINT msg, LPPROPSHEETPAGEW page);

  UINT m_nTemplateId;
  CPropertySheet* m_pSheet = nullptr;
};

// The sheet window: subclassed after PropertySheetW created it, so that a
// derived sheet receives its messages through HandleMessage.
class CPropertySheet : public CWnd {
 public:
  explicit CPropertySheet(std::wstring caption);
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int index) const { return m_pages.at(index); }
  int GetPageIndex(const CPropertyPage* page) const;  // -1 when not a page of this sheet
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  bool SetActivePage(int index);
  bool SetActivePage(CPropertyPage* page);

  // Creates the modeless sheet (owner may be null), runs the message loop
  // until WM_QUIT and destroys the sheet. Returns WM_QUIT's exit code, or -1
  // when the sheet could not be created.
  int RunModeless(HWND owner = nullptr);
  // Creates the modeless sheet only (for tests); false when it failed.
  bool Create(HWND owner = nullptr);
  void Destroy();
  // One message for the sheet and its pages; true when it was consumed.
  bool PreTranslate(MSG& msg);

  // OK's validation and apply: the active page's OnKillActive, then OnApply
  // of each given page whose window exists, in order; false when a page
  // vetoed (that page is then brought forward if it is not active).
  bool ApplyPages(const std::vector<CPropertyPage*>& pages);
  bool ApplyPages();  // every page
  // While it waits for messages, RunModeless's loop also waits for event (an
  // auto-reset one, or nullptr for none) and, once it is set, posts message
  // to the sheet. A modal loop does not look at it (win32/modal_loop.h).
  void SetLoopEvent(HANDLE event, UINT message);
  // Ends the loop of RunModeless with the exit code (posts WM_QUIT).
  void EndSheet(int exitCode);

 protected:
  // Called once after the sheet window exists and before it is shown.
  virtual BOOL OnInitDialog();
  // OK button and Enter; default: ApplyPages(), then EndSheet(IDOK).
  virtual void OnOK();
  // Cancel button, Escape and close box; default: EndSheet(IDCANCEL).
  virtual void OnCancel();
  // The sheet's messages; call CPropertySheet::HandleMessage for the default
  // (it routes IDOK/IDCANCEL/WM_CLOSE to OnOK/OnCancel, never to the system).
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The sheet's flags (PSH_*), added to PSH_MODELESS | PSH_USECALLBACK | PSH_PROPSHEETPAGE.
  DWORD m_dwSheetFlags = 0;
  std::wstring m_strCaption;
  // Cleared by OnInitDialog when the sheet starts hidden.
  bool m_bShowOnCreate = true;

 private:
  static int CALLBACK SheetCallback(HWND hWnd, UINT msg, LPARAM lParam);

  std::vector<CPropertyPage*> m_pages;
  std::vector<PROPSHEETPAGEW> m_pageDescs;
  bool m_bInitDone = false;
  HANDLE m_hLoopEvent = nullptr;
  UINT m_nLoopEventMessage = 0;
};

}  // namespace win32
