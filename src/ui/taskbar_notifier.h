// The popup that slides out of the taskbar with one notification text, stays
// for 30 minutes (or until closed) and slides back. It is never activated, so
// the window the user works in keeps the focus; assistive technology hears
// of each text as an alert (ui/popup_accessible.h). Clicks go to the owner as
// WM_NOTIFIER_CLICKED; the item shown is handed back with WM_NOTIFIER_CLOSED.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "core/notify_item.h"
#include "core/popup_geometry.h"
#include "win32/handles.h"
#include "win32/messages.h"
#include "win32/posted_records.h"
#include "win32/window.h"

// WM_NOTIFIER_CLICKED: wParam 1 when the click was in the close box, else 0;
// lParam the NotifyItem* shown (still owned by the popup; may be null). The
// receiver uses it only if it is the popup's GetItem() or one still in
// HandedBackItems().
// WM_NOTIFIER_CLOSED: wParam 0; lParam the NotifyItem* handed back (may be
// null), posted through HandedBackItems(): the receiver takes it from there
// and deletes it.

// The items in flight with WM_NOTIFIER_CLOSED.
win32::CPostedRecords<NotifyItem>& HandedBackItems();

class CTaskbarNotifier : public win32::CWnd {
 public:
  static constexpr UINT_PTR kTimerAppear = 1;
  static constexpr UINT_PTR kTimerStay = 2;
  static constexpr UINT_PTR kTimerDisappear = 3;
  static constexpr int kStayTime = 1800000;
  static constexpr int kStepDelay = 10;  // ms between two steps of the slide
  static constexpr const wchar_t* kClassName = L"TaskbarNotifierClass";

  enum State { kHidden = 0, kAppearing = 1, kStaying = 2, kDisappearing = 3 };

  CTaskbarNotifier();
  // Destroys the window; an item still held is deleted here, since nobody
  // could receive it any more.
  ~CTaskbarNotifier() override;

  // Registers "TaskbarNotifierClass" (once per process) and creates the
  // hidden topmost popup owned by parent, which receives the two messages.
  // False when it exists already or cannot be made.
  bool Create(HWND parent);

  // Bitmap resource of the program (131), drawn for 96 DPI. Takes its size
  // and sets the text rectangle to the whole skin. False, changing nothing,
  // when there is no such bitmap. Each skin is made from its resource only
  // when first drawn: one screen needs one of them.
  bool LoadSkinBitmap(UINT bitmapId);
  // The same skin drawn larger for a higher DPI: used where the popup has
  // exactly its size, so it is never stretched there. False when there is no
  // such bitmap.
  bool AddSkinBitmap(UINT bitmapId);
  // The skin's size at 96 DPI; on the screen it is scaled to the DPI of the
  // taskbar's monitor.
  int SkinWidth() const { return m_nSkinWidth; }
  int SkinHeight() const { return m_nSkinHeight; }
  // The popup's full size at the DPI it last showed at (96 before).
  int Width() const { return popup::ScaleToDpi(m_nSkinWidth, m_nDpi); }
  int Height() const { return popup::ScaleToDpi(m_nSkinHeight, m_nDpi); }

  // The popup takes ownership of both fonts and deletes them; they keep
  // their size at every DPI.
  void SetFonts(HFONT normal, HFONT hover);
  // Convenience: a point font (tenths of a point) of normal weight, not
  // italic, as the normal font, and the same underlined as the hover font,
  // made anew for the DPI of each screen the popup shows on.
  bool SetTextFont(const wchar_t* faceName, int pointSizeTenths);
  void SetTextColors(COLORREF normal, COLORREF hover);
  // In the skin's 96-DPI coordinates.
  void SetTextRect(const RECT& rect);

  // Shows text, which belongs to item. Takes ownership of item (may be null;
  // may be the item already held). A different item still held goes back to
  // the owner first.
  void ShowNotification(const std::wstring& text, NotifyItem* item);
  // The same with up to two lines under the text that name some of the
  // items (each cut with an ellipsis to the popup's width; those that do not
  // fit under the text are left out).
  void ShowNotification(const std::wstring& text, std::vector<std::wstring> details, NotifyItem* item);
  // Stops any animation, hides the popup and posts WM_NOTIFIER_CLOSED with
  // the item held (null when none).
  void ClosePopup();

  // Whether text shows whole in the text area, with the font and at the DPI
  // of the last showing (true before the popup has a font).
  bool Fits(const std::wstring& text) const;

  State GetState() const { return m_nState; }
  const std::wstring& GetText() const { return m_strText; }
  const NotifyItem* GetItem() const { return m_pItem.get(); }

 protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void OnTimer(UINT_PTR id);
  void OnPaint();
  void DrawLines(HDC dc, const RECT& area);
  // The text area in the popup's pixels at its DPI.
  RECT TextArea() const;
  // The text and the detail lines, one per line: the window text.
  std::wstring FullText() const;
  void OnEraseBackground(HDC dc);
  void PlaceWindow();
  void Redraw();
  // Posts the item to the owner with WM_NOTIFIER_CLOSED; the post carries it
  // from then on, and when there is nobody to post to it is deleted here.
  void HandBack(std::unique_ptr<NotifyItem> item);
  bool FindTaskbar();
  // Sizes and fonts for a screen of dpi.
  void ApplyDpi(int dpi);
  bool MakeFonts();

  HWND m_hParent = nullptr;
  std::unique_ptr<NotifyItem> m_pItem;
  win32::UniqueFont m_fontNormal;
  win32::UniqueFont m_fontHover;
  COLORREF m_crNormal = RGB(0, 0, 0);
  COLORREF m_crHover = RGB(0, 0, 200);
  HCURSOR m_hHandCursor = nullptr;
  struct Skin {
    UINT id = 0;
    win32::UniqueBitmap bitmap;  // made when first drawn
    int width = 0, height = 0;
  };
  std::vector<Skin> m_skins;  // the 96-DPI skin first
  int m_nSkinWidth = 0;
  int m_nSkinHeight = 0;
  int m_nDpi = popup::kBaseDpi;
  std::wstring m_strFontFace;  // empty: fonts given by SetFonts
  int m_nFontTenths = 0;
  std::wstring m_strText;
  std::vector<std::wstring> m_listDetails;
  RECT m_rcText{};
  bool m_bPointerOver = false;
  State m_nState = kHidden;
  popup::Edge m_nEdge = popup::kEdgeBottom;
  popup::Rect m_rcTaskbar{};
  int m_nStayTime = kStayTime;
  popup::Steps m_steps{};
  popup::Placement m_pos{};
};
