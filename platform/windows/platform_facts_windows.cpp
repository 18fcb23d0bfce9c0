#include <windows.h>

#include <string>

#include "platform/common/platform_facts.h"
#include "platform/windows/wide_text.h"

namespace kq {

namespace {

constexpr const wchar_t* kCurrentVersionKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::wstring TextValue(const wchar_t* name) {
  wchar_t value[256] = {};
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_SZ, nullptr, value,
                   &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return value;
}

bool NumberValue(const wchar_t* name, DWORD& number) {
  DWORD bytes = sizeof number;
  return RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, name, RRF_RT_REG_DWORD, nullptr,
                      &number, &bytes) == ERROR_SUCCESS;
}

std::string Architecture() {
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      return "x86_64";
    case PROCESSOR_ARCHITECTURE_ARM64:
      return "arm64";
    case PROCESSOR_ARCHITECTURE_INTEL:
      return "x86";
    default:
      return "unknown";
  }
}

}  // namespace

// The product name, the release (22H2, or the version number on older systems) and the build
// with its update revision, as the system keeps them.
std::map<std::string, std::string> ReadPlatformFacts() {
  std::map<std::string, std::string> facts{{"os", "Windows"}, {"machine", Architecture()}};
  if (const std::wstring product = TextValue(L"ProductName"); !product.empty())
    facts["os"] = Utf8FromWide(product);
  std::wstring release = TextValue(L"DisplayVersion");
  if (release.empty())
    release = TextValue(L"CurrentVersion");
  if (!release.empty())
    facts["version"] = Utf8FromWide(release);
  if (const std::wstring build = TextValue(L"CurrentBuildNumber"); !build.empty()) {
    DWORD revision = 0;
    facts["build"] =
        Utf8FromWide(build) + (NumberValue(L"UBR", revision) ? "." + std::to_string(revision) : "");
  }
  return facts;
}

}  // namespace kq
