// Test helper: the number of GDI objects a process holds, read from the GDI
// handle table its process environment block points at. Wine 8 answers 0 for
// GetGuiResources, but it keeps this table (one per process) exact: every
// brush, font, bitmap and icon bitmap a process makes takes an entry.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gdi_objects {

// One entry of the table, as the x86-64 layout has it.
struct TEntry {
  uint64_t m_nObject;
  uint32_t m_nOwner;
  uint16_t m_nUnique;
  uint8_t m_nType;
  uint8_t m_nFlags;
  uint64_t m_nUserData;
};
static_assert(sizeof(TEntry) == 24);

inline constexpr size_t kTableEntries = 0x10000;
inline constexpr size_t kPebGdiTableOffset = 0xF8;

// Used entries of the table of `process` (this process when null); -1 when
// the table cannot be read.
inline long Count(HANDLE process = nullptr) {
  if (!process) process = ::GetCurrentProcess();
  using QueryFn = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION info = {};
  if (!query || query(process, ProcessBasicInformation, &info, sizeof info, nullptr) != 0) return -1;
  auto* pebField = reinterpret_cast<const unsigned char*>(info.PebBaseAddress) + kPebGdiTableOffset;
  const TEntry* table = nullptr;
  std::vector<TEntry> copy;
  if (::GetProcessId(process) == ::GetCurrentProcessId()) {
    table = *reinterpret_cast<const TEntry* const*>(pebField);
  } else {
    const TEntry* remote = nullptr;
    SIZE_T got = 0;
    if (!::ReadProcessMemory(process, pebField, &remote, sizeof remote, &got) || !remote) return -1;
    // Page by page: the table is reserved whole but committed as it fills,
    // and a page that cannot be read holds no entry.
    copy.assign(kTableEntries, TEntry{});
    constexpr size_t kPage = 4096;
    auto* from = reinterpret_cast<const unsigned char*>(remote);
    auto* to = reinterpret_cast<unsigned char*>(copy.data());
    bool any = false;
    for (size_t at = 0; at < copy.size() * sizeof(TEntry); at += kPage) {
      if (::ReadProcessMemory(process, from + at, to + at, kPage, &got)) any = true;
    }
    if (!any) return -1;
    table = copy.data();
  }
  if (!table) return -1;
  long used = 0;
  for (size_t i = 0; i < kTableEntries; ++i) {
    if (table[i].m_nType != 0) ++used;
  }
  return used;
}

}  // namespace gdi_objects
