// A static text control turned into a link: underlined, blue (red once
// opened, the highlight colour under the mouse), a hand cursor, a tooltip
// with the address, and a click opens the address with the system's handler.
// The dialog that holds the link passes it its own notifications
// (WM_CTLCOLORSTATIC, STN_CLICKED) through HandleParentMessage.
#pragma once

#include <windows.h>

#include <string>

#include "win32/handles.h"
#include "win32/window.h"

class CHyperLink : public win32::CWnd {
 public:
  CHyperLink();
  ~CHyperLink() override;

  // The address a click opens; when empty, the control's text is used.
  void SetURL(std::wstring url) { m_strURL = std::move(url); }
  const std::wstring& GetURL() const { return m_strURL; }
  bool IsVisited() const { return m_bVisited != 0; }
  bool IsOverControl() const { return m_bOverControl != 0; }
  bool HasLinkCursor() const { return m_hLinkCursor != nullptr; }
  HWND GetToolTip() const { return m_hToolTip; }
  // The colour the text is drawn in now.
  COLORREF GetTextColour() const;

  // Takes over the static control: sets it up as a link (style, font, size,
  // cursor, tooltip) and then receives its messages.
  bool Subclass(HWND hWnd);

  // For the parent's dialog procedure: true when msg was the link's own
  // colour request or click; result is then the dialog procedure's result.
  bool HandleParentMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result);

  // Opens the address (see OpenTarget) with ShellExecuteW; on failure beeps
  // and shows "Unable to open hyperlink:" with the reason. True on success.
  bool OpenAddress();

  // What is handed to the shell: an address with "@" becomes "mailto:" + it.
  static std::wstring OpenTarget(const std::wstring& address);
  // The reason shown for a ShellExecuteW result of 32 or below.
  static std::wstring ShellErrorText(INT_PTR code);

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalDestroy() override;

 private:
  void PreSubclassWindow(HWND hWnd);
  void AdjustToText(HWND hWnd);
  void LoadLinkCursor();
  void CreateToolTip(HWND hWnd);
  void RelayToToolTip(UINT msg, WPARAM wParam, LPARAM lParam);
  void Redraw();
  void OnMouseMove(LPARAM lParam);

  COLORREF m_crLinkColour;
  COLORREF m_crVisitedColour;
  COLORREF m_crHoverColour;
  BOOL m_bOverControl = FALSE;
  BOOL m_bVisited = FALSE;
  BOOL m_bUnderline = TRUE;
  BOOL m_bAdjustToFit = TRUE;
  std::wstring m_strURL;
  win32::UniqueFont m_Font;
  HCURSOR m_hLinkCursor = nullptr;
  HWND m_hToolTip = nullptr;
};
