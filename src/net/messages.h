// Window messages that the workers post to the main sheet. A record carried
// in lParam belongs to the receiver, which releases it in every case.
#pragma once

#include <windows.h>

constexpr UINT WM_SUMMARY_RESULT = WM_APP + 11;  // 0x800B, lParam: TSummaryAnswer*
constexpr UINT WM_CHECK_BEGIN = WM_APP + 12;     // 0x800C
constexpr UINT WM_CHECK_END = WM_APP + 13;       // 0x800D
constexpr UINT WM_NEW_VERSION = WM_APP + 14;     // 0x800E, data in the sheet's TUpdateParam
constexpr UINT WM_CHECK_FAILED = WM_APP + 15;    // 0x800F, lParam: TCheckFailure*
