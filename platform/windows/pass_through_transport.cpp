#include "platform/windows/pass_through_transport.h"

#include "platform/windows/win32_api.h"

#include <ntddscsi.h>

#include "platform/windows/unique_handle.h"
#include "platform/windows/wide_text.h"

namespace kq {
namespace {

class PassThroughDisk final : public ScsiDevice {
 public:
  explicit PassThroughDisk(UniqueHandle disk) : disk_(std::move(disk)) {}

  bool Execute(PassThroughRequest& request) override {
    DWORD returned = 0;
    return DeviceIoControl(disk_.get(), IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof request,
                           &request, sizeof request, &returned, nullptr) != FALSE;
  }

 private:
  UniqueHandle disk_;
};

}  // namespace

std::unique_ptr<ScsiDevice> PassThroughTransport::Open(std::u16string_view diskPath) {
  const std::wstring path = WideFromUtf16(diskPath);
  UniqueHandle disk(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
  if (!disk) {
    if (GetLastError() == ERROR_ACCESS_DENIED)
      accessDenied_.store(true);
    return nullptr;
  }
  return std::make_unique<PassThroughDisk>(std::move(disk));
}

}  // namespace kq
