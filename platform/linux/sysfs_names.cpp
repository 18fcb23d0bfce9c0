#include "platform/linux/sysfs_names.h"

#include <charconv>

namespace kq::sysfs {

namespace {

// Decimal digits as the kernel writes them: no sign, no blanks, no leading zeros, so that a
// name parsed and written again is the same name.
std::optional<uint32_t> ParseNumber(std::string_view text) {
  if (text.empty() || text.size() > 9)
    return std::nullopt;
  if (text.size() > 1 && text[0] == '0')
    return std::nullopt;
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Splits text at every separator; "a.b" gives {"a", "b"}, "" gives {""}.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::optional<std::vector<uint32_t>> ParseNumbers(std::string_view text, char separator) {
  std::vector<uint32_t> numbers;
  for (const std::string_view part : Split(text, separator)) {
    const auto number = ParseNumber(part);
    if (!number)
      return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

bool IsRootHubInterfaceDevice(std::string_view name) {
  const auto numbers = ParseNumbers(name, '-');
  return numbers && numbers->size() == 2 && (*numbers)[1] == 0;
}

}  // namespace

std::optional<std::vector<uint32_t>> ParseUsbDeviceName(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos)
    return std::nullopt;
  const auto bus = ParseNumber(name.substr(0, dash));
  auto ports = ParseNumbers(name.substr(dash + 1), '.');
  if (!bus || !ports)
    return std::nullopt;
  ports->insert(ports->begin(), *bus);
  return ports;
}

bool IsUsbRootHubName(std::string_view name) {
  return name.starts_with("usb") && ParseNumber(name.substr(3)).has_value();
}

std::optional<UsbInterfaceName> ParseUsbInterfaceName(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  const std::string_view device = name.substr(0, colon);
  if (!ParseUsbDeviceName(device) && !IsRootHubInterfaceDevice(device))
    return std::nullopt;
  const auto numbers = ParseNumbers(name.substr(colon + 1), '.');
  if (!numbers || numbers->size() != 2)
    return std::nullopt;
  return UsbInterfaceName{(*numbers)[0], (*numbers)[1]};
}

std::optional<ScsiAddress> ParseScsiAddress(std::string_view name) {
  const auto numbers = ParseNumbers(name, ':');
  if (!numbers || numbers->size() != 4)
    return std::nullopt;
  return ScsiAddress{(*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]};
}

std::string ScsiHostDirectoryName(const ScsiAddress& address) {
  return "host" + std::to_string(address.host);
}

std::string ScsiTargetDirectoryName(const ScsiAddress& address) {
  return "target" + std::to_string(address.host) + ":" + std::to_string(address.channel) + ":" +
         std::to_string(address.target);
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E || c == '/')
      return false;
  }
  return true;
}

std::string FlattenScsiLevels(std::string_view path) {
  const std::vector<std::string_view> parts = Split(path, '/');
  std::string flat;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i + 2 < parts.size()) {
      const auto device = ParseScsiAddress(parts[i + 2]);
      if (device && parts[i] == ScsiHostDirectoryName(*device) &&
          parts[i + 1] == ScsiTargetDirectoryName(*device)) {
        i += 2;  // keep only the device itself
      }
    }
    if (!flat.empty())
      flat += '/';
    flat += parts[i];
  }
  return flat;
}

}  // namespace kq::sysfs
