// The Information page: the version line and the link to the maker's page.
#include "pages/page_info.h"

#include "build_settings.h"
#include "res/resource.h"
#include "settings/notifier_config.h"
#include "win32/ddx.h"
#include "win32/resources.h"

CPageInfo::CPageInfo() : CPropertyPage(IDD_PAGE_INFO) {
  // The template leaves the link's text empty: the build names the page.
  m_linkMaker.SetURL(build_settings::kMakerWebPage);
}

std::wstring CPageInfo::VersionText(int version) { return win32::FormatResString(IDS_VERSION_FORMAT, version / 100.0); }

void CPageInfo::DoDataExchange(win32::CDataExchange& dx) {
  win32::DDX_Control(dx, IDC_MAKER_LINK, m_linkMaker);
  win32::DDX_Text(dx, IDC_VERSION_TEXT, m_strVersion);
}

BOOL CPageInfo::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_strVersion = VersionText(GetConfig()->m_nVersion);
  UpdateData(false);
  return TRUE;
}

INT_PTR CPageInfo::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  INT_PTR result = FALSE;
  if (m_linkMaker.HandleParentMessage(msg, wParam, lParam, result)) return result;
  return CPropertyPage::HandleMessage(msg, wParam, lParam);
}
