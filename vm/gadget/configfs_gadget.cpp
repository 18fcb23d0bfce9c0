#include "vm/gadget/configfs_gadget.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kq::gadget {
namespace {

std::string Hex16(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

std::string Why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

bool WriteAttribute(const std::string& path, const std::string& value, std::string& error) {
  std::ofstream file(path);
  file << value << '\n';
  file.close();
  if (!file) {
    error = Why("cannot write " + path);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ConfigfsGadget> ConfigfsGadget::Create(const std::string& configfsRoot,
                                                       const std::string& name,
                                                       const GadgetIdentity& identity,
                                                       const std::string& mountPoint,
                                                       std::string& error) {
  std::unique_ptr<ConfigfsGadget> gadget(
      new ConfigfsGadget(configfsRoot + "/usb_gadget/" + name, mountPoint));
  if (!gadget->Make(name, identity, error))
    return nullptr;  // the destructor removes what was made
  return gadget;
}

bool ConfigfsGadget::Make(const std::string& name, const GadgetIdentity& identity,
                          std::string& error) {
  const auto makeDir = [&](const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
      error = Why("cannot create " + path);
      return false;
    }
    made_.emplace_back(path, true);
    return true;
  };
  const std::string& g = gadgetDir_;
  const std::string config = g + "/configs/c.1";
  const std::string function = g + "/functions/ffs." + name;
  if (!makeDir(g) || !WriteAttribute(g + "/idVendor", Hex16(identity.vendorId), error) ||
      !WriteAttribute(g + "/idProduct", Hex16(identity.productId), error) ||
      !WriteAttribute(g + "/bcdDevice", "0x0100", error) ||
      !WriteAttribute(g + "/bcdUSB", "0x0200", error) || !makeDir(g + "/strings/0x409") ||
      !WriteAttribute(g + "/strings/0x409/manufacturer", identity.manufacturer, error) ||
      !WriteAttribute(g + "/strings/0x409/product", identity.product, error) ||
      !WriteAttribute(g + "/strings/0x409/serialnumber", identity.serial, error) ||
      !makeDir(config) || !WriteAttribute(config + "/MaxPower", "100", error) ||
      !makeDir(config + "/strings/0x409") ||
      !WriteAttribute(config + "/strings/0x409/configuration", "Card reader", error) ||
      !makeDir(function)) {
    return false;
  }
  const std::string link = config + "/ffs." + name;
  if (symlink(function.c_str(), link.c_str()) != 0) {
    error = Why("cannot link " + link);
    return false;
  }
  made_.emplace_back(link, false);
  mkdir(mountPoint_.c_str(), 0755);  // may exist already
  if (mount(name.c_str(), mountPoint_.c_str(), "functionfs", 0, nullptr) != 0) {
    error = Why("cannot mount FunctionFS at " + mountPoint_);
    return false;
  }
  mounted_ = true;
  return true;
}

bool ConfigfsGadget::Bind(const std::string& udc, std::string& error) {
  std::lock_guard hold(lock_);
  if (!WriteAttribute(gadgetDir_ + "/UDC", udc, error))
    return false;
  bound_ = true;
  return true;
}

bool ConfigfsGadget::Unbind(std::string& error) {
  std::lock_guard hold(lock_);
  if (!bound_)
    return true;
  if (!WriteAttribute(gadgetDir_ + "/UDC", "", error))
    return false;
  bound_ = false;
  return true;
}

void ConfigfsGadget::Unmount() {
  std::lock_guard hold(lock_);
  if (mounted_ && umount(mountPoint_.c_str()) == 0)
    mounted_ = false;
}

ConfigfsGadget::~ConfigfsGadget() {
  std::string ignored;
  Unbind(ignored);
  Unmount();
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (it->second)
      rmdir(it->first.c_str());
    else
      unlink(it->first.c_str());
  }
}

}  // namespace kq::gadget
