#pragma once

#include "app/application.h"
#include "discovery/enumerate_devices.h"
#include "platform/qt/build_version_source.h"
#include "platform/qt/qt_application_platform.h"
#include "platform/qt/qt_window_system.h"
#include "res/embedded_resources.h"

namespace kq {

// What both desktop programs are made of besides their readers: the carried resources in the
// interface language, the build's version, the Qt main window and the application object. The
// QApplication must exist before.
class DesktopSession {
 public:
  explicit DesktopSession(LanguageId language);

  // For wiring device notifications and the window's hooks before Run.
  QtWindowSystem& Window() { return window_; }

  // Runs the application object on these readers, with these journals and backups, until the
  // main window closes.
  void Run(const DiscoveryPorts& discovery, UpdateRecords& records);

 private:
  EmbeddedResources resources_;
  BuildVersionSource version_;
  QtWindowSystem window_;
  QtApplicationPlatform platform_;
};

}  // namespace kq
