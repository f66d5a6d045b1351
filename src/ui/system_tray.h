// The program's icon in the taskbar's notification area: tooltip, right-click
// menu (menu 129) whose commands go to the main window, left click as the
// menu's default command, an animation while the server is checked, and
// re-adding after the shell restarts, and balloons (which Windows 10 and 11
// show as notifications of their own) with their click. Also moves the main sheet into the
// notification area and back (a hidden parking window parents it meanwhile).
// The icon is identified by its id on its own hidden window, never by GUID.
#pragma once

#include <windows.h>
// The shell header needs the base types first.
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "win32/messages.h"
#include "win32/window.h"

// The number of the registered "TaskbarCreated" message, registered before
// WinMain runs.
UINT TaskbarCreatedMessage();

class CSystemTray : public win32::CWnd {
 public:
  static constexpr UINT kIconId = 129;
  static constexpr UINT kCallbackMessage = WM_TRAY_NOTIFY;
  static constexpr UINT_PTR kAnimationTimer = 4567;
  static constexpr size_t kMaxTipLength = 128;  // with the terminating zero
  // The balloon's fields, with the terminating zero.
  static constexpr size_t kMaxBalloonTitleLength = 64;
  static constexpr size_t kMaxBalloonTextLength = 256;

  CSystemTray();
  ~CSystemTray() override;

  // Creates the hidden window and adds the icon; true when the icon was added.
  // An icon the shell refused (no notification area yet) is added when the
  // shell announces itself with "TaskbarCreated".
  bool AddTrayIcon(const std::wstring& tip, HICON icon);
  // Removes the icon for good: it is not added again.
  void DeleteTrayIcon();
  // Called when the icon appears in the notification area or vanishes from it
  // other than by AddTrayIcon and DeleteTrayIcon (the shell came back, or
  // could not take it again).
  void SetIconShownHandler(std::function<void(bool shown)> handler) { m_onIconShown = std::move(handler); }
  // Called when the shell's icon size changed (another DPI): the owner sets
  // icons of the new size.
  void SetIconSizeChangedHandler(std::function<void()> handler) { m_onIconSizeChanged = std::move(handler); }
  // The size of the icons the notification area shows: the small icon at the
  // DPI of the taskbar's monitor.
  static int ShellIconSize();
  // The same as of the last time the icon was added or the display, its DPI
  // or the settings changed, without asking the system again at every check.
  int IconSize() const { return m_nIconSize != 0 ? m_nIconSize : AskIconSize(); }
  // Where the size is asked: the shell (ShellIconSize) unless a test, which
  // cannot change the DPI of a running desktop, gives another answer.
  void SetIconSizeSource(std::function<int()> source) { m_iconSizeSource = std::move(source); }
  // The text is cut to 127 characters.
  void SetTrayTip(const std::wstring& tip);
  // Shows a balloon from the icon: title and text cut to 63 and 255
  // characters, with largeIcon beside them (the shell's information sign
  // when null), without the shell's own sound. False when the shell has no
  // icon of ours or refused it.
  bool ShowBalloon(const std::wstring& title, const std::wstring& text, HICON largeIcon);
  // Called when the user clicks the balloon (the shell's NIN_BALLOONUSERCLICK).
  void SetBalloonClickHandler(std::function<void()> handler) { m_onBalloonClick = std::move(handler); }
  // The icon at rest; while the animation runs it is shown when it stops.
  void SetTrayIcon(HICON icon);
  // The menu item a left click runs and the right-click menu shows in bold:
  // a command id, or a position in the menu when byPosition.
  void SetDefaultMenuItem(UINT item, bool byPosition);
  // Loads icons first..last of size x size pixels as the animation frames;
  // false when memory runs out.
  bool LoadAnimationFrames(UINT firstId, UINT lastId, int size);
  void StartIconAnimation(UINT delayMs, int durationSeconds);
  void StopIconAnimation();

  // Moves the window into the notification area / back.
  static void HideSheetToTray(HWND hWnd);
  static void ShowSheetFromTray(HWND hWnd);
  // Takes the focus out of the parked sheet (also when something gave it
  // back after the sheet was hidden); ShowSheetFromTray returns it.
  static void ParkFocus(HWND hWnd);
  static void GetTrayAreaRect(RECT* rect);

  // State, as the shell was told it.
  std::wstring GetTooltipText() const { return m_nid.szTip; }
  std::wstring GetBalloonTitle() const { return m_nid.szInfoTitle; }
  std::wstring GetBalloonText() const { return m_nid.szInfo; }
  DWORD GetBalloonFlags() const { return m_nid.dwInfoFlags; }
  HICON GetBalloonIcon() const { return m_nid.hBalloonIcon; }
  HICON GetCurrentIcon() const { return m_nid.hIcon; }
  bool IsHidden() const { return m_bHidden; }
  bool IsRemoved() const { return m_bRemoved; }
  bool IsAnimating() const { return m_nAnimationTimer != 0; }
  const std::vector<HICON>& GetAnimationFrames() const { return m_frames; }

 protected:
  virtual LRESULT OnTrayCallback(WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnAnimationTimer();
  void OnTaskbarCreated();
  void OnWorkAreaChanged();
  // Tells the owner when the shell's icon size is no longer the one known.
  void CheckIconSize();
  int AskIconSize() const { return m_iconSizeSource ? m_iconSizeSource() : ShellIconSize(); }
  // Shell_NotifyIconW with the current data; false when it failed.
  bool Notify(DWORD message);
  // Puts the icon into the shell again unless it was deleted, and tells the
  // handler when that changed whether it is shown.
  void Restore();

  NOTIFYICONDATAW m_nid;
  bool m_bHidden = true;
  bool m_bRemoved = true;
  std::vector<HICON> m_frames;
  UINT_PTR m_nAnimationTimer = 0;
  size_t m_nCurrentFrame = 0;
  ULONGLONG m_nAnimationStart = 0;  // tick count in ms
  int m_nAnimationDuration = 0;     // seconds; 0 runs without limit
  HICON m_hSavedIcon = nullptr;
  UINT m_nDefaultMenuItem = 0;
  bool m_bDefaultByPosition = true;
  UINT m_nCreationFlags = 0;
  std::function<void(bool)> m_onIconShown;
  std::function<void()> m_onIconSizeChanged;
  std::function<int()> m_iconSizeSource;
  int m_nIconSize = 0;
  std::function<void()> m_onBalloonClick;
};
