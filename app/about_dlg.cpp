#include "app/about_dlg.h"

#include "app/window_ids.h"

namespace kq {
namespace {

std::string ProductLineFor(const std::string& version) {
  std::string line(kAboutProductFormat);
  line.replace(line.find("%s"), 2, version);
  return line;
}

}  // namespace

int CAboutDlg::OnInitDialog(DialogWindow& window) {
  std::string version;
  if (!GetProgramVersion(versionSource_, version)) {
    window.EndDialog(kDialogResultCancel);
    return 1;
  }
  window.SetCaption(kAboutCaption);
  m_productLine = ProductLineFor(version);
  m_noticeLine = kAboutNoticeText;
  m_licenceLine = kAboutLicenceText;
  DoDataExchange(window);
  return 1;
}

void CAboutDlg::DoDataExchange(DialogWindow& window) {
  window.SetControlText(kAboutProductLine, m_productLine);
  window.SetControlText(kAboutNoticeLine, m_noticeLine);
  window.SetControlText(kAboutLicenceLine, m_licenceLine);
}

}  // namespace kq
