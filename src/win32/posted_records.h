// Heap records that travel in the lParam of a posted message. Any process on
// the desktop can post to our windows, so a receiver never trusts the number
// it is handed: it takes only a record that this table posted and nobody has
// taken yet, and ignores anything else. One table per record type; it may be
// used from any thread.
#pragma once

#include <windows.h>

#include <memory>
#include <unordered_set>

#include "win32/handles.h"

namespace win32 {

template <typename T>
class CPostedRecords {
 public:
  CPostedRecords() = default;
  CPostedRecords(const CPostedRecords&) = delete;
  CPostedRecords& operator=(const CPostedRecords&) = delete;

  // Posts msg with the record's address as lParam (0 for no record). When the
  // post succeeds the message carries the record until Take; when it fails
  // the record stays with the caller.
  bool Post(HWND hWnd, UINT msg, WPARAM wParam, std::unique_ptr<T>& record) {
    T* raw = record.get();
    if (raw) Remember(raw);  // before the post: the receiver may take it at once
    if (::PostMessageW(hWnd, msg, wParam, reinterpret_cast<LPARAM>(raw))) {
      record.release();
      return true;
    }
    if (raw) Forget(raw);
    return false;
  }

  // The record a message of this table carries, now owned by the caller; null
  // for 0, for a record already taken and for anything this table never posted.
  std::unique_ptr<T> Take(LPARAM lParam) {
    T* raw = reinterpret_cast<T*>(lParam);
    return raw && Forget(raw) ? std::unique_ptr<T>(raw) : nullptr;
  }

  // The record a message carries, still in flight (alive until taken), or null.
  const T* Find(LPARAM lParam) {
    const T* raw = reinterpret_cast<const T*>(lParam);
    Lock lock(m_cs);
    return raw && m_setLive.count(raw) ? raw : nullptr;
  }

 private:
  void Remember(const T* raw) {
    Lock lock(m_cs);
    m_setLive.insert(raw);
  }
  bool Forget(const T* raw) {
    Lock lock(m_cs);
    return m_setLive.erase(raw) != 0;
  }

  CriticalSection m_cs;
  std::unordered_set<const T*> m_setLive;
};

}  // namespace win32
