// What the system tells of the user's attention and time: the notification
// state the shell reports (a full-screen program, presentation mode, quiet
// time), the clock in seconds since 1970 and the local time of day.
#pragma once

#include "core/attention.h"

namespace win32 {

// SHQueryUserNotificationState reduced to the states that hold notifications;
// a failed query, "not present" and anything newer accept them.
attention::SystemState QueryUserNotificationState();

// Seconds since 1970-01-01 in UTC.
long long UnixNow();

// Seconds after local midnight, now.
int LocalSecondOfDay();

}  // namespace win32
