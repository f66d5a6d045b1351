// Property sheet and pages over PropertySheetW, run modeless under our own
// loop; the sheet owns the page descriptions it hands to the system.
#include "win32/property_sheet.h"

#include <commctrl.h>

#include "win32/ddx.h"
#include "win32/dpi.h"
#include "win32/resources.h"

namespace win32 {

namespace {

// The sheet whose PropertySheetW call is running on this thread: the
// system's sheet callback carries no pointer of ours.
thread_local CPropertySheet* t_pCreatingSheet = nullptr;

constexpr WORD kExtendedTemplateSignature = 0xFFFF;

// Both template forms keep the style at a fixed place.
DWORD* TemplateStyle(void* dialogTemplate) {
  auto* words = static_cast<WORD*>(dialogTemplate);
  if (words[0] == 1 && words[1] == kExtendedTemplateSignature) {
    // DLGTEMPLATEEX: dlgVer, signature, helpID, exStyle, style.
    return reinterpret_cast<DWORD*>(static_cast<BYTE*>(dialogTemplate) + 12);
  }
  return &static_cast<DLGTEMPLATE*>(dialogTemplate)->style;
}

}  // namespace

// -- page --------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT templateId) : m_nTemplateId(templateId) {}

CPropertyPage::~CPropertyPage() = default;

HWND CPropertyPage::GetSafeHwnd() const { return m_hWnd; }

bool CPropertyPage::UpdateData(bool saveAndValidate) {
  if (!m_hWnd) return false;
  CDataExchange dx(m_hWnd, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

BOOL CPropertyPage::OnApply() { return TRUE; }

BOOL CPropertyPage::OnInitDialog() {
  UpdateData(false);
  return TRUE;
}

void CPropertyPage::DoDataExchange(CDataExchange&) {}

BOOL CPropertyPage::OnSetActive() { return TRUE; }

BOOL CPropertyPage::OnKillActive() { return UpdateData(true) ? TRUE : FALSE; }

INT_PTR CPropertyPage::HandleMessage(UINT, WPARAM, LPARAM) { return FALSE; }

void CPropertyPage::SetMsgResult(LONG_PTR result) {
  if (m_hWnd) ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, result);
}

void CPropertyPage::BringForward(int controlId) {
  if (m_pSheet) m_pSheet->SetActivePage(this);
  if (m_hWnd) FocusAndSelect(::GetDlgItem(m_hWnd, controlId));
}

INT_PTR CALLBACK CPropertyPage::DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CPropertyPage* page = nullptr;
  if (msg == WM_INITDIALOG) {
    page = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
    ::SetWindowLongPtrW(hWnd, DWLP_USER, reinterpret_cast<LONG_PTR>(page));
    if (page) page->m_hWnd = hWnd;
  } else {
    page = reinterpret_cast<CPropertyPage*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
  }
  if (!page) return FALSE;

  INT_PTR result = FALSE;
  try {
    if (msg == WM_INITDIALOG) {
      result = page->OnInitDialog();
    } else if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->hwndFrom == ::GetParent(hWnd) &&
               (reinterpret_cast<NMHDR*>(lParam)->code == PSN_SETACTIVE ||
                reinterpret_cast<NMHDR*>(lParam)->code == PSN_KILLACTIVE ||
                reinterpret_cast<NMHDR*>(lParam)->code == PSN_APPLY)) {
      switch (reinterpret_cast<NMHDR*>(lParam)->code) {
        case PSN_SETACTIVE:
          page->SetMsgResult(page->OnSetActive() ? 0 : -1);
          break;
        case PSN_KILLACTIVE:
          // TRUE keeps the page: its data did not pass.
          page->SetMsgResult(page->OnKillActive() ? FALSE : TRUE);
          break;
        case PSN_APPLY:
          page->SetMsgResult(page->OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
          break;
      }
      result = TRUE;
    } else {
      result = page->HandleMessage(msg, wParam, lParam);
    }
  } catch (...) {
    // Nothing may unwind through the dialog manager.
    result = FALSE;
  }
  if (msg == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
    page->m_hWnd = nullptr;
  }
  return result;
}

// -- sheet -------------------------------------------------------------------

CPropertySheet::CPropertySheet(std::wstring caption) : m_strCaption(std::move(caption)) {}

CPropertySheet::~CPropertySheet() { Destroy(); }

void CPropertySheet::AddPage(CPropertyPage* page) {
  page->m_pSheet = this;
  m_pages.push_back(page);
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (m_pages[i] == page) return static_cast<int>(i);
  }
  return -1;
}

int CPropertySheet::GetActiveIndex() const {
  if (!m_hWnd) return -1;
  HWND current = PropSheet_GetCurrentPageHwnd(m_hWnd);
  if (!current) return -1;
  return static_cast<int>(PropSheet_HwndToIndex(m_hWnd, current));
}

CPropertyPage* CPropertySheet::GetActivePage() const {
  int index = GetActiveIndex();
  return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}

bool CPropertySheet::SetActivePage(int index) {
  if (!m_hWnd || index < 0 || index >= GetPageCount()) return false;
  return PropSheet_SetCurSel(m_hWnd, nullptr, index) != FALSE;
}

bool CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

int CALLBACK CPropertySheet::SheetCallback(HWND hWnd, UINT msg, LPARAM lParam) {
  CPropertySheet* sheet = t_pCreatingSheet;
  if (!sheet) return 0;
  try {
    if (msg == PSCB_PRECREATE && lParam) {
      // Created hidden: the sheet decides in OnInitDialog whether it appears,
      // and in the middle of the screen when it does.
      DWORD* style = TemplateStyle(reinterpret_cast<void*>(lParam));
      *style = (*style & ~WS_VISIBLE) | DS_CENTER;
    } else if (msg == PSCB_INITIALIZED && !sheet->m_bInitDone) {
      sheet->m_bInitDone = true;
      sheet->Subclass(hWnd);
      sheet->OnInitDialog();
    }
  } catch (...) {
  }
  return 0;
}

bool CPropertySheet::Create(HWND owner) {
  if (m_hWnd) return true;
  m_pageDescs.clear();
  for (CPropertyPage* page : m_pages) {
    PROPSHEETPAGEW psp = {};
    psp.dwSize = sizeof(psp);
    psp.dwFlags = PSP_DEFAULT;
    psp.hInstance = ResourceInstance();
    psp.pszTemplate = MAKEINTRESOURCEW(page->m_nTemplateId);
    psp.pfnDlgProc = &CPropertyPage::DialogProc;
    psp.lParam = reinterpret_cast<LPARAM>(page);
    m_pageDescs.push_back(psp);
  }
  PROPSHEETHEADERW psh = {};
  psh.dwSize = sizeof(psh);
  psh.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS | PSH_USECALLBACK | m_dwSheetFlags;
  psh.hwndParent = owner;
  psh.hInstance = ResourceInstance();
  psh.pszCaption = m_strCaption.c_str();
  psh.nPages = static_cast<UINT>(m_pageDescs.size());
  psh.nStartPage = 0;
  psh.ppsp = m_pageDescs.data();
  psh.pfnCallback = &CPropertySheet::SheetCallback;

  m_bInitDone = false;
  m_bShowOnCreate = true;
  CPropertySheet* previous = t_pCreatingSheet;
  t_pCreatingSheet = this;
  INT_PTR result = ::PropertySheetW(&psh);
  t_pCreatingSheet = previous;
  if (result == 0 || result == -1 || !m_hWnd) {
    if (result != 0 && result != -1) ::DestroyWindow(reinterpret_cast<HWND>(result));
    return false;
  }
  if (m_bShowOnCreate) ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
  return true;
}

void CPropertySheet::Destroy() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

bool CPropertySheet::PreTranslate(MSG& msg) {
  if (!m_hWnd) return false;
  // Only keys are the dialog manager's (Tab, the mnemonics, Ctrl+Tab between
  // pages); any other message it would dispatch as the loop does, after a
  // detour through the sheet that costs server round trips under Wine for
  // every timer tick of the thread.
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
  return PropSheet_IsDialogMessage(m_hWnd, &msg) != FALSE;
}

int CPropertySheet::RunModeless(HWND owner) {
  if (!Create(owner)) return -1;
  MSG msg = {};
  for (;;) {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        Destroy();
        return static_cast<int>(msg.wParam);
      }
      if (PreTranslate(msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // Read at every turn: a handler may have changed it.
    const HANDLE event = m_hLoopEvent;
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(event ? 1 : 0, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (event && woke == WAIT_OBJECT_0 && m_hWnd) ::PostMessageW(m_hWnd, m_nLoopEventMessage, 0, 0);
    // A handle that cannot be waited for would make this loop spin.
    if (woke == WAIT_FAILED) m_hLoopEvent = nullptr;
  }
}

void CPropertySheet::SetLoopEvent(HANDLE event, UINT message) {
  m_hLoopEvent = event;
  m_nLoopEventMessage = message;
}

void CPropertySheet::EndSheet(int exitCode) {
  if (m_hWnd) ::PostMessageW(m_hWnd, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

bool CPropertySheet::ApplyPages(const std::vector<CPropertyPage*>& pages) {
  if (CPropertyPage* active = GetActivePage(); active && active->m_hWnd && !active->OnKillActive()) return false;
  for (CPropertyPage* page : pages) {
    if (!page->m_hWnd) continue;
    if (!page->OnApply()) {
      if (GetActivePage() != page) SetActivePage(page);
      return false;
    }
  }
  return true;
}

bool CPropertySheet::ApplyPages() { return ApplyPages(m_pages); }

BOOL CPropertySheet::OnInitDialog() { return TRUE; }

void CPropertySheet::OnOK() {
  if (ApplyPages()) EndSheet(IDOK);
}

void CPropertySheet::OnCancel() { EndSheet(IDCANCEL); }

LRESULT CPropertySheet::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      // The system's own OK and Cancel would end a modeless sheet behind our back.
      if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == 1) {
        if (LOWORD(wParam) == IDOK) {
          OnOK();
          return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          OnCancel();
          return 0;
        }
      }
      break;
    case WM_CLOSE:
      OnCancel();
      return 0;
    case WM_DPICHANGED: {
      // The dialog manager scales the pages; the sheet takes its new place.
      const LRESULT result = DefaultProc(msg, wParam, lParam);
      MoveToSuggestedRect(m_hWnd, lParam);
      return result;
    }
  }
  return DefaultProc(msg, wParam, lParam);
}

}  // namespace win32
