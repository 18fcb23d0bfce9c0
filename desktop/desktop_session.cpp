#include "desktop/desktop_session.h"

namespace kq {

DesktopSession::DesktopSession(LanguageId language)
    : resources_(language), window_(language), platform_(window_) {}

void DesktopSession::Run(const DiscoveryPorts& discovery, UpdateRecords& records) {
  CKQ4806FwUpdateToolApp application(
      platform_, MainWindowPorts{window_, resources_, version_, discovery, &records});
  application.InitInstance();
}

}  // namespace kq
