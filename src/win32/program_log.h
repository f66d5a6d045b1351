// The program's one diagnostic log (core/diagnostic_log.h) and the way every
// layer writes an event to it, stamped with the local time. The settings set
// its folder and whether it writes; any thread may write.
#pragma once

#include <string_view>

#include "core/diagnostic_log.h"

namespace win32 {

diagnostic_log::CLogWriter& ProgramLog();

// One line with the local time, when the log is on.
void LogEvent(std::wstring_view event);

}  // namespace win32
