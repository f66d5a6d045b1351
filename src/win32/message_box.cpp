// Message boxes captioned with the application title.
#include "win32/message_box.h"

#include "win32/modal_loop.h"
#include "win32/resources.h"

namespace win32 {

int AppMessageBox(HWND owner, const std::wstring& text, UINT type) {
  CModalLoop modal;
  return ::MessageBoxW(owner, text.c_str(), AppTitle().c_str(), type);
}

}  // namespace win32
