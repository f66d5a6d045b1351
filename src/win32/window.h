// The window base: ties one C++ object to one window, either a window of a
// class registered here (Create) or an existing window of another class
// (Subclass), and dispatches its messages to HandleMessage.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND GetSafeHwnd() const { return m_hWnd; }

  // Registers the class (once per name, with the arrow cursor) and creates
  // the window; the object receives messages from WM_NCCREATE on. False when
  // the window could not be made. Every window class of the program is
  // registered here, so every window reaches its object the same way.
  bool Create(const wchar_t* className, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
              HWND parent, HMENU menu = nullptr, UINT classStyle = 0, HBRUSH background = nullptr);
  // Routes an existing window's messages through this object.
  bool Subclass(HWND hWnd);
  // Gives the window back its own procedure; done on WM_NCDESTROY anyway.
  void Unsubclass();
  // Destroys the window if it still exists.
  void DestroyWindow();

 protected:
  // Every message of the window; the default passes it on.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // The window's own procedure (subclassed) or DefWindowProcW.
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // After WM_NCDESTROY: the window is gone, m_hWnd is already null.
  virtual void OnFinalDestroy() {}

  HWND m_hWnd = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

  WNDPROC m_pfnSuper = nullptr;
};

// The program's main window (the sheet while it runs): the default receiver
// of the tray menu's commands. Null when there is none.
void SetMainWindow(HWND hWnd);
HWND GetMainWindow();

// A window's whole text; empty when it has none.
std::wstring WindowText(HWND hWnd);

// Gives the control the keyboard focus and, when it is an edit, selects its
// whole text, so that what the user is asked to correct is ready to retype.
void FocusAndSelect(HWND control);

}  // namespace win32
