// Wide-text formatting with the Windows meaning of "%s", the UTF-8 and UTF-16
// conversions and the hex digits that the core shares.
#include "core/text.h"

#include <cwchar>
#include <vector>

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point at out, as two surrogates above U+FFFF where wchar_t
// is 16 bits; returns the position after it.
wchar_t* PutCodePoint(wchar_t* out, char32_t cp) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *out++ = static_cast<wchar_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
      return out;
    }
  }
  *out++ = static_cast<wchar_t>(cp);
  return out;
}

// Reads one code point of wide text at i, combining UTF-16 surrogate pairs
// where wchar_t is 16 bits; unpaired surrogates give U+FFFD.
char32_t NextCodePoint(std::wstring_view s, size_t& i) {
  char32_t c = static_cast<char32_t>(s[i++]);
  if constexpr (sizeof(wchar_t) == 2) {
    c &= 0xFFFF;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i < s.size()) {
        char32_t d = static_cast<char32_t>(s[i]) & 0xFFFF;
        if (d >= 0xDC00 && d <= 0xDFFF) {
          ++i;
          return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
      }
      return kReplacement;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  } else {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return kReplacement;
  }
  return c;
}

}  // namespace

std::wstring Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring result = FormatV(format, args);
  va_end(args);
  return result;
}

std::wstring FormatV(const wchar_t* format, va_list args) {
#ifdef _WIN32
  const wchar_t* fmt = format;
#else
  // glibc reads "%s" as a narrow string: give every plain "%s" the "l".
  std::wstring converted;
  for (const wchar_t* p = format; *p; ++p) {
    converted.push_back(*p);
    if (*p != L'%') continue;
    ++p;
    if (*p == L'%') {
      converted.push_back(*p);
      continue;
    }
    while (*p && std::wcschr(L"-+ #0123456789.*", *p)) converted.push_back(*p++);
    bool hasLength = false;
    while (*p && std::wcschr(L"hlLqjzt", *p)) {
      hasLength = true;
      converted.push_back(*p++);
    }
    if (!*p) break;
    if ((*p == L's' || *p == L'c') && !hasLength) converted.push_back(L'l');
    converted.push_back(*p);
  }
  const wchar_t* fmt = converted.c_str();
#endif
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
#ifdef _WIN32
    int n = _vsnwprintf(buffer.data(), buffer.size(), fmt, copy);
#else
    int n = std::vswprintf(buffer.data(), buffer.size(), fmt, copy);
#endif
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() > (1u << 26)) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring Utf8ToWide(std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  // Every unit written consumes at least one byte (a four-byte sequence gives
  // two units at most), so the bytes' count bounds the text.
  std::wstring out(n, L'\0');
  wchar_t* o = out.data();
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      *o++ = static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    int need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      o = PutCodePoint(o, kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      unsigned char lower = k == 0 ? lo : 0x80, upper = k == 0 ? hi : 0xBF;
      if (j >= n || s[j] < lower || s[j] > upper) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (s[j] & 0x3F);
    }
    // A broken sequence replaces only its valid prefix; the offending byte
    // is read again as the start of the next sequence.
    o = PutCodePoint(o, ok ? cp : kReplacement);
    i = j;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) {
    char32_t cp = NextCodePoint(wide, i);
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string ToUtf16(std::wstring_view wide) {
  if constexpr (sizeof(wchar_t) == 2) {
    return std::u16string(wide.begin(), wide.end());
  } else {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
      char32_t cp = static_cast<char32_t>(w);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        out.push_back(static_cast<char16_t>(cp > 0x10FFFF ? kReplacement : cp));
      }
    }
    return out;
  }
}

std::wstring FromUtf16(std::u16string_view utf16) {
  if constexpr (sizeof(wchar_t) == 2) {
    return std::wstring(utf16.begin(), utf16.end());
  } else {
    // Surrogate pairs combine; an unpaired surrogate is kept as its code unit
    // so that no text is lost on the way through.
    std::wstring out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
      char32_t c = utf16[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      }
      out.push_back(static_cast<wchar_t>(c));
    }
    return out;
  }
}

int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

namespace {

// A character that belongs to the one before it.
bool Joins(wchar_t c) {
  return (c >= 0xDC00 && c <= 0xDFFF)     // low surrogate
         || (c >= 0x0300 && c <= 0x036F)  // combining diacritical marks
         || (c >= 0x1160 && c <= 0x11FF)  // Hangul jamo vowels and finals
         || (c >= 0xD7B0 && c <= 0xD7FF)  // Hangul jamo extended-B
         || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE00 && c <= 0xFE0F)     // variation selectors
         || (c >= 0xFE20 && c <= 0xFE2F)  // combining half marks
         || c == 0x200D;                  // zero-width joiner
}

}  // namespace

size_t SafeCut(std::wstring_view text, size_t n) {
  if (n >= text.size()) return text.size();
  // What a joiner links to the character after it stays with it too.
  while (n > 0 && (Joins(text[n]) || text[n - 1] == 0x200D)) --n;
  return n;
}

}  // namespace text
