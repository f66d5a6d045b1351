// The window base: registers every window class of the program, ties each
// window to its object and dispatches its messages; the main window's handle.
#include "win32/window.h"

#include "win32/resources.h"

namespace win32 {

namespace {

// The window property that leads from a handle to its CWnd; both window procedures find their
// object through it.
constexpr wchar_t kObjectProp[] = L"DeVoviza.CWnd";
HWND g_hMainWindow = nullptr;

}  // namespace

void SetMainWindow(HWND hWnd) { g_hMainWindow = hWnd; }

HWND GetMainWindow() { return g_hMainWindow; }

std::wstring WindowText(HWND hWnd) {
  int length = ::GetWindowTextLengthW(hWnd);
  if (length <= 0) return std::wstring();
  // One more character, for the terminator GetWindowTextW writes.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  int got = ::GetWindowTextW(hWnd, text.data(), length + 1);
  // The length asked for earlier may be larger than the text copied, so the string is cut to what
  // really came.
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

void FocusAndSelect(HWND control) {
  if (!control) return;
  ::SetFocus(control);
  // A longer class name is cut to 15 characters, which still cannot equal "Edit".
  wchar_t cls[16] = {};
  ::GetClassNameW(control, cls, 16);
  if (::lstrcmpiW(cls, L"Edit") == 0) ::SendMessageW(control, EM_SETSEL, 0, -1);
}

CWnd::~CWnd() {
  // A window that outlives its object must not call into freed memory.
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    // Kept because Unsubclass clears m_hWnd. For a window made by Create, Unsubclass does nothing,
    // and removing the property is what detaches it: WindowProc then finds no object, so the
    // messages of this destruction, WM_NCDESTROY included, reach neither HandleMessage nor
    // OnFinalDestroy.
    HWND hWnd = m_hWnd;
    Unsubclass();
    ::RemovePropW(hWnd, kObjectProp);
    ::DestroyWindow(hWnd);
  }
}

bool CWnd::Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int cx,
                  int cy, HWND parent, HMENU menu, UINT classStyle, HBRUSH background) {
  HINSTANCE instance = ResourceInstance();
  WNDCLASSEXW existing = {sizeof(existing)};
  // A class already registered is used as it stands: classStyle and background count only in the
  // call that registers the name.
  if (!::GetClassInfoExW(instance, className, &existing)) {
    WNDCLASSEXW wc = {sizeof(wc)};
    wc.style = classStyle;
    wc.lpfnWndProc = &CWnd::WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (!::RegisterClassExW(&wc)) return false;
  }
  // The last argument carries the object to WindowProc, which sets m_hWnd at WM_NCCREATE, so
  // HandleMessage can use the handle before this call returns.
  HWND hWnd = ::CreateWindowExW(exStyle, className, title, style, x, y, cx, cy, parent, menu, instance, this);
  return hWnd != nullptr;
}

bool CWnd::Subclass(HWND hWnd) {
  if (!hWnd || m_hWnd) return false;
  // The handle and the property are set before the procedure is swapped, so that the first message
  // to reach SubclassProc finds its object.
  m_hWnd = hWnd;
  ::SetPropW(hWnd, kObjectProp, this);
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
  return m_pfnSuper != nullptr;
}

void CWnd::Unsubclass() {
  if (m_hWnd && m_pfnSuper) {
    ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    ::RemovePropW(m_hWnd, kObjectProp);
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
  }
}

void CWnd::DestroyWindow() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

LRESULT CWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return DefaultProc(msg, wParam, lParam); }

LRESULT CWnd::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The earlier procedure may be a special handle and not a plain address, so it must go through
  // CallWindowProcW.
  if (m_pfnSuper) return ::CallWindowProcW(m_pfnSuper, m_hWnd, msg, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  // HandleMessage may call Unsubclass, which clears m_hWnd; the cleanup below still needs the
  // handle.
  HWND hWnd = m_hWnd;
  LRESULT result = 0;
  try {
    result = HandleMessage(msg, wParam, lParam);
  } catch (...) {
    // Nothing may unwind through the system's window procedure.
    result = 0;
  }
  if (msg == WM_NCDESTROY) {
    // The window is gone: let the object know, and give the window its own
    // procedure back so that later messages (none should come) are safe.
    if (m_pfnSuper) ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    ::RemovePropW(hWnd, kObjectProp);
    m_pfnSuper = nullptr;
    m_hWnd = nullptr;
    // Comes last: no member is touched after it, here or in the calling window procedure.
    OnFinalDestroy();
  }
  return result;
}

LRESULT CALLBACK CWnd::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CWnd*>(::GetPropW(hWnd, kObjectProp));
  // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, have no object yet and get the
  // default handling below.
  if (!self && msg == WM_NCCREATE) {
    self = static_cast<CWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (self) {
      self->m_hWnd = hWnd;
      ::SetPropW(hWnd, kObjectProp, self);
    }
  }
  if (!self) return ::DefWindowProcW(hWnd, msg, wParam, lParam);
  return self->Dispatch(msg, wParam, lParam);
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CWnd*>(::GetPropW(hWnd, kObjectProp));
  if (!self) return ::DefWindowProcW(hWnd, msg, wParam, lParam);
  return self->Dispatch(msg, wParam, lParam);
}

}  // namespace win32
