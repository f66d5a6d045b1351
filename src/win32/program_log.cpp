// The program's diagnostic log and its local time stamp.
#include "win32/program_log.h"

#include <windows.h>

namespace win32 {

diagnostic_log::CLogWriter& ProgramLog() {
  static diagnostic_log::CLogWriter log;
  return log;
}

void LogEvent(std::wstring_view event) {
  diagnostic_log::CLogWriter& log = ProgramLog();
  if (!log.IsEnabled()) return;
  SYSTEMTIME now = {};
  ::GetLocalTime(&now);
  log.Write({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds}, event);
}

}  // namespace win32
