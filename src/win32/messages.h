// The program's own window messages, all in this one list so that no two
// share a number. A record carried in lParam belongs to the receiver, which
// releases it in every case; it travels through a posted-record table
// (win32/posted_records.h), so a number another process posts is ignored.
#pragma once

#include <windows.h>

// The popup to its owner: a click (wParam 1 in the close box; lParam the item
// shown), and the item handed back when it hides.
constexpr UINT WM_NOTIFIER_CLICKED = 0x047B;
constexpr UINT WM_NOTIFIER_CLOSED = 0x047C;

// The shell to the tray icon's window.
constexpr UINT WM_TRAY_NOTIFY = 0x800A;

// The workers to the main sheet.
constexpr UINT WM_SUMMARY_RESULT = WM_APP + 11;  // 0x800B, lParam: TSummaryAnswer*
constexpr UINT WM_CHECK_BEGIN = WM_APP + 12;     // 0x800C
constexpr UINT WM_CHECK_END = WM_APP + 13;       // 0x800D
constexpr UINT WM_NEW_VERSION = WM_APP + 14;     // 0x800E, lParam: TNewVersion*
constexpr UINT WM_CHECK_FAILED = WM_APP + 15;    // 0x800F, lParam: TCheckFailure*
// wParam 1: the network reaches the servers again, 0: it reaches none.
constexpr UINT WM_NETWORK_STATE = WM_APP + 19;

// The main sheet's own: the named instance event was set (seen by a check or
// the message loop), the focus goes to the parking window once creation is
// over, a warning is shown after the handler that asked for it has returned,
// and what start-up leaves until the icon is there is done.
constexpr UINT WM_INSTANCE_EVENT = WM_APP + 16;
constexpr UINT WM_PARK_FOCUS = WM_APP + 17;
constexpr UINT WM_SHOW_WARNING = WM_APP + 18;
constexpr UINT WM_AFTER_START = WM_APP + 22;

// The connection test's thread to the page or dialog that started it.
constexpr UINT WM_TEST_DONE = WM_APP + 21;
