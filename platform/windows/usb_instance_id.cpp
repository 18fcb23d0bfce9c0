#include "platform/windows/usb_instance_id.h"

#include "ports/hex_number.h"

namespace kq {
namespace {

std::optional<uint16_t> HexAfter(std::u16string_view text, std::u16string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::u16string_view::npos || at + key.size() + 4 > text.size())
    return std::nullopt;
  return ParseHex16(text.substr(at + key.size(), 4));
}

}  // namespace

std::optional<UsbInstanceIdParts> ParseUsbInstanceId(std::u16string_view instanceId) {
  const std::size_t first = instanceId.find(u'\\');
  const std::size_t last = instanceId.rfind(u'\\');
  if (first == std::u16string_view::npos || last == first)
    return std::nullopt;
  const std::u16string_view hardware = instanceId.substr(first + 1, last - first - 1);
  const auto vendor = HexAfter(hardware, u"VID_");
  const auto product = HexAfter(hardware, u"PID_");
  if (!vendor || !product)
    return std::nullopt;
  UsbInstanceIdParts parts{*vendor, *product, {}};
  const std::u16string_view last_part = instanceId.substr(last + 1);
  if (last_part.find(u'&') == std::u16string_view::npos)
    parts.serial = last_part;
  return parts;
}

}  // namespace kq
