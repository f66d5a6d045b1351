// Program entry: the application object does everything.
#include <windows.h>

#include "app/app.h"
#include "win32/startup_marks.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  win32::StartupMark("main");
  TheApp().InitInstance();
  return 0;
}
