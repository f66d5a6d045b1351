// Message boxes of the program: always captioned with the application title,
// so that every question and warning says which program asks.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// MessageBoxW with the application title as caption. owner may be null (the
// box then has no owner window). Returns MessageBoxW's result (IDOK, IDYES,
// ...; 0 when the box could not be shown).
int AppMessageBox(HWND owner, const std::wstring& text, UINT type);

}  // namespace win32
