// Program entry: the application object does everything.
#include <windows.h>

#include "app/app.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  TheApp().InitInstance();
  return 0;
}
