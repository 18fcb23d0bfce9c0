#pragma once

#include <cstdint>

#include "device/command_channel.h"
#include "device/device_record.h"

namespace kq {

// Single flash operations: one SPI transaction each, no mutex of their own (the caller holds the
// record's commandMutex). Each returns 1 on success and 0 on failure.
int FlashReadId(const CommandChannel& channel, DeviceRecord& record, uint8_t* destination);
int FlashSetWriteEnable(const CommandChannel& channel, DeviceRecord record, int enable);
int FlashWriteStatus(const CommandChannel& channel, DeviceRecord record, const uint8_t* status);
int FlashReadStatus(const CommandChannel& channel, DeviceRecord record, uint8_t* destination);
int FlashChipErase(const CommandChannel& channel, DeviceRecord record);
int FlashPageProgram(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                     const uint8_t* data, uint32_t length);
int FlashReadData(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                  uint8_t* destination, uint32_t length);
int FlashWaitReady(const CommandChannel& channel, DeviceRecord record, uint32_t pollIntervalMs);

// Whether a command on its way to the reader is the flash's status read, as the busy waits send
// it: once answered, the first byte of its data is the status register. A listener on the
// channel reads the status so without a command of its own.
bool IsFlashStatusRead(const DeviceRecord& record, const ScsiCommand& command);
// Whether a status register value shows the part's write protection on: the block-protect bits
// its protect value sets are set.
bool FlashProtectionOn(const FlashPartEntry& part, uint8_t status);

// Procedures: each takes the record's commandMutex (5,000 ms) for its whole run.
int FlashSetProtection(const CommandChannel& channel, DeviceRecord record, int protect);
int FlashEraseAndCheck(const CommandChannel& channel, DeviceRecord record);
int FlashProgramRange(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                      const uint8_t* data, uint32_t length);
int FlashReadRange(const CommandChannel& channel, DeviceRecord record, uint32_t address,
                   uint8_t* destination, uint32_t length);

}  // namespace kq
