// The options sheet's "Information" page: the program's icon, name and
// version, the copyright lines and a link to the maker's web page.
#pragma once

#include <windows.h>

#include <string>

#include "pages/hyperlink.h"
#include "win32/property_sheet.h"

class CPageInfo : public win32::CPropertyPage {
 public:
  CPageInfo();

  // The version line: string 105 with the version in hundredths as "1.15".
  static std::wstring VersionText(int version);

  CHyperLink& GetLink() { return m_linkMaker; }

 protected:
  void DoDataExchange(win32::CDataExchange& dx) override;
  BOOL OnInitDialog() override;
  INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  CHyperLink m_linkMaker;
  std::wstring m_strVersion;
};
