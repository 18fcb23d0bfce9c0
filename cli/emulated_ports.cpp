#include "cli/tool_ports.h"

namespace kq::cli {

std::unique_ptr<ToolPorts> MakeEmulatedPorts(const std::string&, const std::string&,
                                             std::string& error) {
  error = "--emulate is not available yet";
  return nullptr;
}

}  // namespace kq::cli
