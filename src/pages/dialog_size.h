// What a resizable dialog needs, shared by the dialogs that have a list to
// grow: the controls follow the window's size (each stretching or moving by
// its template position), the template's size is the smallest, a size grip
// sits in the corner, and the size is kept in a profile section as pixels at
// 96 DPI, so that it reads the same at any DPI (a version that does not know
// the section ignores it).
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

class CDialogSizer {
 public:
  enum Anchor : unsigned { kStretchX = 1, kStretchY = 2, kMoveX = 4, kMoveY = 8 };
  struct TControl {
    int id;
    unsigned anchor;  // Anchor bits
  };

  // Reads the template's size and positions: call first in WM_INITDIALOG,
  // before anything moves. The section stores the size; no section, no
  // keeping.
  void Attach(HWND dialog, const wchar_t* section, std::initializer_list<TControl> controls);

  // The stored size at this DPI, never smaller than the template nor larger
  // than the work area, centred on it.
  void RestoreSize();
  // Whether RestoreSize found a stored size.
  bool Restored() const { return m_bRestored; }
  // Wider by dx, as far as the work area allows, centred on it again: a
  // window opening at the template's size that is too narrow for its list.
  void Widen(int dx);
  // Stores the window's normal size (call in WM_DESTROY).
  void SaveSize() const;

  // WM_SIZE and WM_GETMINMAXINFO; true when the message was taken.
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

  // The DPI's pixels of a length at 96 DPI, and back.
  static int Scale(int value, UINT dpi);
  static int Unscale(int value, UINT dpi);

 private:
  struct TPlacement {
    int id;
    RECT rect;  // in the client area at the template's size
    unsigned anchor;
  };
  void Layout(int width, int height);

  HWND m_hWnd = nullptr;
  HWND m_hGrip = nullptr;
  const wchar_t* m_szSection = nullptr;
  std::vector<TPlacement> m_listPlacements;
  SIZE m_templateClient{};
  POINT m_minTrack{};  // the template's window size: the smallest it may get
  bool m_bRestored = false;
};
