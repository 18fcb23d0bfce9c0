#include "desktop/demo_folder.h"

#include <filesystem>
#include <system_error>

namespace kq {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoPath = "/kq4806-fwupdate/demo";

}  // namespace

std::optional<std::string> DemoFolder(const char* xdgCacheHome, const char* home) {
  if (xdgCacheHome != nullptr && xdgCacheHome[0] == '/')
    return std::string(xdgCacheHome) + kDemoPath;
  if (home != nullptr && home[0] == '/')
    return std::string(home) + "/.cache" + kDemoPath;
  return std::nullopt;
}

std::string DemoReaderFile(const std::string& folder) {
  return folder + "/reader.bin";
}

std::string PrepareDemoFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  // The records refuse a folder that others may write to.
  if (!error)
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error)
    return folder + ": " + error.message();
  return {};
}

std::string ForgetDemoFolder(const std::string& folder) {
  std::error_code error;
  fs::remove(DemoReaderFile(folder), error);
  if (!error)
    fs::remove_all(folder + "/" + kDemoRecordsSubfolder, error);
  if (error)
    return folder + ": " + error.message();
  return {};
}

}  // namespace kq
