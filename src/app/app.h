// The application object: the whole life of the program runs inside
// InitInstance (common controls, the registry key, the single-instance
// event, the settings, the main sheet, and the teardown).
#pragma once

#include <windows.h>

class CDeVovizaApp {
 public:
  CDeVovizaApp();
  ~CDeVovizaApp();
  CDeVovizaApp(const CDeVovizaApp&) = delete;
  CDeVovizaApp& operator=(const CDeVovizaApp&) = delete;

  // Runs the program; always FALSE, so that no message loop follows.
  BOOL InitInstance();
};

// The one instance.
CDeVovizaApp& TheApp();
