#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kq::gadget {

// How the reader introduces itself on the bus.
struct GadgetIdentity {
  uint16_t vendorId = 0xE61D;
  uint16_t productId = 0x4806;
  std::string manufacturer = "Quintrel";
  std::string product = "KQ4806 SD card reader (emulated)";
  std::string serial;
};

// A USB gadget made through the kernel's configfs gadget interface: one configuration with one
// FunctionFS function, whose file system is mounted at mountPoint for the program that serves
// it. The gadget is taken apart again on destruction (unbound, unmounted, its directories
// removed), so the device controller is free for the next one. Bind and Unbind may be called
// from any thread.
class ConfigfsGadget {
 public:
  // Null with an error text when the gadget cannot be made; whatever was made is removed again.
  static std::unique_ptr<ConfigfsGadget> Create(const std::string& configfsRoot,
                                                const std::string& name,
                                                const GadgetIdentity& identity,
                                                const std::string& mountPoint, std::string& error);
  ~ConfigfsGadget();
  ConfigfsGadget(const ConfigfsGadget&) = delete;
  ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

  // Attaches the gadget to the device controller (e.g. "dummy_udc.0"): the host sees it arrive.
  bool Bind(const std::string& udc, std::string& error);
  // Detaches it: the host sees it leave.
  bool Unbind(std::string& error);
  // Unmounts the function's file system; call once its files are closed (also done on
  // destruction).
  void Unmount();

  const std::string& MountPoint() const { return mountPoint_; }

 private:
  ConfigfsGadget(std::string gadgetDir, std::string mountPoint)
      : gadgetDir_(std::move(gadgetDir)), mountPoint_(std::move(mountPoint)) {}
  bool Make(const std::string& name, const GadgetIdentity& identity, std::string& error);

  std::string gadgetDir_;
  std::string mountPoint_;
  std::mutex lock_;
  bool bound_ = false;
  bool mounted_ = false;
  // What was made, in order: removed in reverse (directories with rmdir, the link with unlink).
  std::vector<std::pair<std::string, bool>> made_;
};

}  // namespace kq::gadget
