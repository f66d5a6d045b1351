// Move-only owners for Win32 handles: one line per handle kind, copying
// impossible, so nothing is closed twice or leaked on an early return.
#pragma once

#include <windows.h>

#include <utility>

namespace win32 {

template <typename T, auto Close, T Invalid = T{}>
class Unique {
 public:
  Unique() = default;
  explicit Unique(T value) : m_value(value) {}
  Unique(const Unique&) = delete;
  Unique& operator=(const Unique&) = delete;
  Unique(Unique&& other) noexcept : m_value(std::exchange(other.m_value, Invalid)) {}
  Unique& operator=(Unique&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_value, Invalid));
    return *this;
  }
  ~Unique() { reset(); }

  T get() const { return m_value; }
  explicit operator bool() const { return m_value != Invalid; }
  T release() { return std::exchange(m_value, Invalid); }
  void reset(T value = Invalid) {
    if (m_value != Invalid) Close(m_value);
    m_value = value;
  }
  // For out-parameters of creating functions: closes what is held first.
  T* put() {
    reset();
    return &m_value;
  }

 private:
  T m_value = Invalid;
};

inline void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
inline void CloseRegKey(HKEY h) { ::RegCloseKey(h); }
inline void DeleteGdiObject(HGDIOBJ h) { ::DeleteObject(h); }
inline void DestroyIconHandle(HICON h) { ::DestroyIcon(h); }
inline void DestroyMenuHandle(HMENU h) { ::DestroyMenu(h); }
inline void DeleteMemoryDc(HDC h) { ::DeleteDC(h); }

using UniqueHandle = Unique<HANDLE, &CloseKernelHandle>;
using UniqueKey = Unique<HKEY, &CloseRegKey>;
using UniqueGdi = Unique<HGDIOBJ, &DeleteGdiObject>;
using UniqueFont = Unique<HFONT, &DeleteGdiObject>;
using UniqueBitmap = Unique<HBITMAP, &DeleteGdiObject>;
using UniqueIcon = Unique<HICON, &DestroyIconHandle>;
using UniqueMenu = Unique<HMENU, &DestroyMenuHandle>;
using UniqueDc = Unique<HDC, &DeleteMemoryDc>;

// A critical section that lives exactly as long as its owner.
class CriticalSection {
 public:
  CriticalSection() { ::InitializeCriticalSection(&m_cs); }
  ~CriticalSection() { ::DeleteCriticalSection(&m_cs); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Lock() { ::EnterCriticalSection(&m_cs); }
  void Unlock() { ::LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

class Lock {
 public:
  explicit Lock(CriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~Lock() { m_cs.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CriticalSection& m_cs;
};

}  // namespace win32
