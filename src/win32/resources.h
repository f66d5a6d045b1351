// Access to the program's own resources in the interface language that the
// resource loader picks (the thread's UI language).
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// The module whose resources are used: the program file (tests link the
// same resources into their own executables).
HINSTANCE ResourceInstance();

// The program file's full path, however long; empty when it cannot be had.
std::wstring ModulePath();

// A string-table text; empty when the id does not exist.
std::wstring LoadResString(UINT id);

// String-table text used as a printf-style format ("%s" is a wide string).
std::wstring FormatResString(UINT id, ...);

// The application title: string 57344, or the program file's base name.
const std::wstring& AppTitle();

}  // namespace win32
