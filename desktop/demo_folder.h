#pragma once

#include <optional>
#include <string>

namespace kq {

// The desktop demo keeps its emulated reader between runs, as a reader keeps its flash: the
// reader's storage (DemoReaderFile) and the journals and backups of the demo's updates (in the
// folder's "records"), so that an update cut short is found and finished by the next run. They
// live in the user's cache, $XDG_CACHE_HOME/kq4806-fwupdate/demo, or ~/.cache/kq4806-fwupdate/demo
// when that is unset or not an absolute path. Nothing without a home.
std::optional<std::string> DemoFolder(const char* xdgCacheHome, const char* home);
std::string DemoReaderFile(const std::string& folder);
inline constexpr const char* kDemoRecordsSubfolder = "records";

// Creates the folder as this user's alone; empty, or why it cannot be used.
std::string PrepareDemoFolder(const std::string& folder);
// Forgets the demo's reader and records: the next run starts with a reader on the old firmware.
// Empty, or why they could not be removed.
std::string ForgetDemoFolder(const std::string& folder);

}  // namespace kq
