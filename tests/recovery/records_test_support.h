#pragma once

#include <chrono>
#include <string>

#include "image/default_config_block.h"
#include "recovery/update_journal.h"
#include "recovery/utc_time.h"

namespace kq::test {

using namespace std::chrono_literals;

// A clock that the test moves: every record gets a time of its own.
class TestTime {
 public:
  WallTime operator()() {
    now_ += 1s;
    return now_;
  }

 private:
  WallTime now_ = WallTime{} + 24h * 20000;
};

inline ReaderIdentity Reader(std::string serial, std::string location) {
  ReaderIdentity reader;
  reader.usbInstanceId = "usb/" + location;
  reader.usbLocation = std::move(location);
  reader.vendorId = 0xE61D;
  reader.productId = 0x4806;
  reader.serial = std::move(serial);
  reader.diskPath = "/dev/sg1";
  return reader;
}

inline ReaderHardware SpiHardware(uint32_t row = 61) {
  ReaderHardware hardware;
  hardware.chipType = 1;
  hardware.storage = "spi";
  hardware.flashRow = row;
  hardware.flashAnswer = "9f:ef401800";
  hardware.storageBytes = 1048576;
  return hardware;
}

// The built-in block's serial: every reader with a blank configuration block presents it.
inline const std::string kBuiltInSerial = "QUINTRELMP000000001";

inline UpdateJournal JournalOf(const ReaderIdentity& reader, uint8_t mark) {
  UpdateJournal journal;
  journal.reader = reader;
  journal.hardware = SpiHardware();
  journal.config = DefaultConfigBlock();
  journal.config[300] = mark;  // tells the journals apart
  journal.writeLength = 67584;
  return journal;
}

}  // namespace kq::test
