// The shell's notification state and the clocks; see user_state.h.
#include "win32/user_state.h"

#include <windows.h>
// The shell header needs the base types first.
#include <shellapi.h>

namespace win32 {

attention::SystemState QueryUserNotificationState() {
  QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
  if (FAILED(::SHQueryUserNotificationState(&state))) return attention::SystemState::kAccepts;
  switch (state) {
    case QUNS_BUSY:
      return attention::SystemState::kBusy;
    case QUNS_RUNNING_D3D_FULL_SCREEN:
      return attention::SystemState::kFullScreen3D;
    case QUNS_PRESENTATION_MODE:
      return attention::SystemState::kPresentation;
    case QUNS_QUIET_TIME:
      return attention::SystemState::kQuietTime;
    default:
      return attention::SystemState::kAccepts;
  }
}

long long UnixNow() {
  FILETIME ft = {};
  ::GetSystemTimeAsFileTime(&ft);
  // FILETIME holds one 64-bit count in two halves; the high half must be widened before the shift,
  // or its bits would be lost.
  const unsigned long long ticks = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  constexpr unsigned long long kTicksTo1970 = 116444736000000000ULL;  // 100-ns ticks from 1601
  // A clock set before 1970 gives 0, where the unsigned subtraction would wrap to a huge number.
  // 116444736010000000 ticks give 1.
  return ticks < kTicksTo1970 ? 0 : static_cast<long long>((ticks - kTicksTo1970) / 10000000ULL);
}

int LocalSecondOfDay() {
  SYSTEMTIME local = {};
  ::GetLocalTime(&local);
  // From 0 to 86399: 13:05:09 gives 46800 + 300 + 9 = 47109.
  return local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
}

}  // namespace win32
