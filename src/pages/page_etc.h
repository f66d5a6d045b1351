// The options sheet's "Option" page: start with Windows (a value under the
// user's Run key holding the quoted program path), the new-version check,
// the browser that opens the web access, the diagnostic log and a button that
// opens the data folder (where the log is) in Explorer. A Run value that
// cannot be written is reported, and the box then shows whether the program
// will start.
#pragma once

#include <windows.h>

#include <string>

#include "win32/property_sheet.h"

class CPageEtc : public win32::CPropertyPage {
 public:
  CPageEtc();

  BOOL OnApply() override;

  // Creates (with the quoted program path) or deletes the Run value; false
  // when the key could not be opened or the value not written.
  static bool WriteRunValue(bool startWithWindows);
  // The program file's full path between double quotes.
  static std::wstring QuotedProgramPath();

 protected:
  void DoDataExchange(win32::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  BOOL m_bStartWithWindows = 0;
  BOOL m_bCheckNewVersion = 0;
  BOOL m_bWriteLog = 0;
  HWND m_hBrowserBox = nullptr;
};
