// Text helpers shared by every layer: printf-style wide formatting with the
// Windows meaning of "%s" (a wide string) on every platform, and conversions
// between UTF-8, UTF-16 code units and std::wstring. No Win32 header here:
// the native build compiles this file too, where wchar_t is 32 bits wide.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace text {

// Formats like the Windows C runtime's wide printf: "%s" takes a wchar_t*.
std::wstring Format(const wchar_t* format, ...);
std::wstring FormatV(const wchar_t* format, va_list args);

// UTF-8 to wide text; every invalid or truncated sequence becomes U+FFFD.
std::wstring Utf8ToWide(std::string_view utf8);
// Wide text to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// The UTF-16 code units of a wide text (a copy on Windows; surrogate pairs
// for characters above U+FFFF where wchar_t is 32 bits), and back.
std::u16string ToUtf16(std::wstring_view wide);
std::wstring FromUtf16(std::u16string_view utf16);

// Upper-case hexadecimal digits by value, and the value of one such digit
// (-1 for any other character, lower-case letters included).
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
int HexDigitValue(char32_t c);

// How many characters of text a line cut to at most n may keep: never part
// of a surrogate pair, nor a letter without the marks that follow it
// (combining marks, Hangul jamo that join the syllable before them).
size_t SafeCut(std::wstring_view text, size_t n);

}  // namespace text
