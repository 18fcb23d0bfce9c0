#include "emulator/reader_factory.h"

#include "emulator/flash_id_answers.h"

namespace kq {

std::unique_ptr<SpiFlash> MakeFlashForRow(const VirtualClock& clock,
                                          const FlashReaderSetup& setup) {
  const FlashPartEntry& part = FlashPartTable.at(setup.row);
  FlashIdAnswers answers = DefaultFlashIdAnswers(setup.row);
  for (const auto& [opcode, answer] : setup.idOverrides)
    answers[opcode] = answer;
  return std::make_unique<SpiFlash>(part, setup.sizeBytes, std::move(answers), clock,
                                    setup.timing.value_or(TypicalFlashTiming(part)),
                                    setup.startProtected);
}

std::unique_ptr<ReaderController> MakeFlashReader(VirtualClock& clock,
                                                  const FlashReaderSetup& setup) {
  return std::make_unique<ReaderController>(clock, setup.chipType, MakeFlashForRow(clock, setup),
                                            nullptr);
}

std::unique_ptr<ReaderController> MakeSectorReader(VirtualClock& clock, uint32_t sizeBytes,
                                                   uint8_t chipType) {
  return std::make_unique<ReaderController>(clock, chipType, nullptr,
                                            std::make_unique<SectorStorage>(sizeBytes));
}

std::unique_ptr<ReaderController> MakeReaderWithoutStorage(VirtualClock& clock, uint8_t chipType) {
  return std::make_unique<ReaderController>(clock, chipType, nullptr, nullptr);
}

}  // namespace kq
