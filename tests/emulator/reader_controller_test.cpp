#include "emulator/reader_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "emulator/storage_image.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

constexpr uint32_t kFlashBytes = 64 * 1024;
constexpr uint32_t kSectorBytes = 64 * 1024;

Bytes With(Bytes bytes, std::size_t index, uint8_t value) {
  if (index >= bytes.size())
    bytes.resize(index + 1, 0);
  bytes[index] = value;
  return bytes;
}
Bytes Resized(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// A chip-type-1 reader with an unprotected flash of a hand-built part and a chip-type-2 reader,
// both tracing, with the presence events of each recorded.
class ReaderControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    part_ = TestPart();
    auto flash = std::make_unique<SpiFlash>(part_, kFlashBytes, FlashIdAnswers{}, clock_,
                                            TypicalFlashTiming(part_), /*startProtected=*/false);
    flashReader_ = std::make_unique<ReaderController>(clock_, 1, std::move(flash), nullptr);
    sectorReader_ = std::make_unique<ReaderController>(
        clock_, 2, nullptr, std::make_unique<SectorStorage>(kSectorBytes));
    flashReader_->AttachTrace(&trace_, 0);
    sectorReader_->AttachTrace(&trace_, 1);
    flashReader_->SetPresenceObserver([this](bool present) { presence_.push_back(present); });
  }

  SpiFlash& Flash() { return *flashReader_->Flash(); }

  VirtualClock clock_;
  CommandTrace trace_;
  FlashPartEntry part_{};
  std::unique_ptr<ReaderController> flashReader_;
  std::unique_ptr<ReaderController> sectorReader_;
  std::vector<bool> presence_;
};

TEST_F(ReaderControllerTest, IdentifyAnswersTwentyBytesWithTheChipType) {
  auto other = std::make_unique<ReaderController>(clock_, 4, nullptr, nullptr);
  for (ReaderController* reader : {flashReader_.get(), sectorReader_.get(), other.get()}) {
    Bytes reply(20, 0);
    ASSERT_EQ(Send(*reader, IdentifyCdb(), DataDirection::kIn, reply), 0);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 4), (Bytes{0xE6, 0x1D, 0x48, 0x06}));
    EXPECT_EQ(reply[11], reader->ChipType());
  }
}

// What a real controller refuses: every one of these gets CHECK CONDITION and changes nothing,
// neither the storage, nor the flash's status, nor the caller's data-in buffer.
TEST_F(ReaderControllerTest, MalformedOrUnsuitableCommandsAreRefusedAndChangeNothing) {
  const Bytes program = SpiCdb(0xE7, {0x02, 0, 0, 0}, 4);
  const Bytes read = SpiCdb(0xE8, {0x03, 0, 0, 0}, 4);
  const Bytes sectorWrite = SectorCdb(0xE6, 0, 1);
  const auto in = DataDirection::kIn, out = DataDirection::kOut, none = DataDirection::kNone;
  struct Case {
    const char* name;
    bool toSectorReader;
    Bytes cdb;
    DataDirection direction;
    uint32_t length;
  };
  const std::vector<Case> cases = {
      {"SPI, wrong vendor byte 6", false, With(program, 6, 0xE5), out, 4},
      {"SPI, wrong vendor byte 7", false, With(program, 7, 0x1E), out, 4},
      {"SPI, data without command bytes", false, SpiCdb(0xE7, {}, 4), out, 4},
      {"SPI in without command bytes", false, SpiCdb(0xE8, {}, 2), in, 2},
      {"SPI, nine command bytes", false, With(program, 1, 9), out, 4},
      {"SPI, length field above the data phase", false, SpiCdb(0xE7, {0x02, 0, 0, 0}, 5), out, 4},
      {"SPI, data phase without length field", false, SpiCdb(0xE7, {0x02, 0, 0, 0}, 0), out, 4},
      {"SPI, CDB of 12 bytes", false, Resized(program, 12), out, 4},
      {"SPI, CDB of 10 bytes", false, Resized(program, 10), out, 4},
      {"SPI out sent as data-in", false, program, in, 4},
      {"SPI in sent as data-out", false, read, out, 4},
      {"SPI in without data", false, SpiCdb(0xE8, {0x05}, 0), none, 0},
      {"SPI, reserved byte 2 set", false, With(program, 2, 1), out, 4},
      {"SPI, byte after the command bytes set", false, With(program, 12, 1), out, 4},
      {"sector read to a flash reader", false, SectorCdb(0xE5, 0, 1), in, 512},
      {"sector write to a flash reader", false, sectorWrite, out, 512},
      {"identify, wrong signature", false, With(IdentifyCdb(), 4, 'm'), in, 20},
      {"identify, wrong vendor", false, With(IdentifyCdb(), 6, 0), in, 20},
      {"identify, CDB of 10 bytes", false, Resized(IdentifyCdb(), 10), in, 20},
      {"identify, 16 bytes of data", false, IdentifyCdb(), in, 16},
      {"identify as data-out", false, IdentifyCdb(), out, 20},
      {"identify, reserved byte set", false, With(IdentifyCdb(), 9, 1), in, 20},
      {"restart, wrong guard", false, With(RestartCdb(), 2, 0), none, 0},
      {"restart, opcode not repeated", false, With(RestartCdb(), 5, 0xE3), none, 0},
      {"restart, wrong vendor", false, With(RestartCdb(), 7, 0), none, 0},
      {"restart with a data phase", false, RestartCdb(), out, 4},
      {"restart, CDB of 9 bytes", false, Resized(RestartCdb(), 9), none, 0},
      {"READ(10)", false, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, in, 512},
      {"unknown vendor opcode", false, With(program, 0, 0xE4), out, 4},
      {"empty CDB", false, {}, none, 0},
      {"SPI to a sector reader", true, read, in, 4},
      {"sector count disagrees with the data", true, SectorCdb(0xE6, 0, 2), out, 512},
      {"sector write beyond the end", true, SectorCdb(0xE6, 127, 2), out, 1024},
      {"sector read beyond the end", true, SectorCdb(0xE5, 128, 0), in, 2},
      {"sector read as data-out", true, SectorCdb(0xE5, 0, 1), out, 512},
      {"sector write as data-in", true, sectorWrite, in, 512},
      {"sector write without data", true, SectorCdb(0xE6, 0, 0), none, 0},
      {"sector, CDB of 10 bytes", true, Resized(sectorWrite, 10), out, 512},
      {"sector, reserved byte 1 set", true, With(sectorWrite, 1, 1), out, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderController& reader = c.toSectorReader ? *sectorReader_ : *flashReader_;
    const auto storageBefore = ReadWholeStorage(reader);
    const uint8_t statusBefore = Flash().StatusRegister();
    Bytes data(c.length, 0x00);  // zeros would program or overwrite if the command went through
    EXPECT_EQ(Send(reader, c.cdb, c.direction, data), 2);
    EXPECT_EQ(data, Bytes(c.length, 0x00));
    EXPECT_EQ(ReadWholeStorage(reader), storageBefore);
    EXPECT_EQ(Flash().StatusRegister(), statusBefore);
  }
  EXPECT_EQ(flashReader_->RestartCount(), 0u);
  EXPECT_TRUE(presence_.empty());
  EXPECT_EQ(trace_.Size(), cases.size());
}

TEST_F(ReaderControllerTest, ControllerSetsWriteEnableForProgramAndEraseButNotForStatusWrites) {
  Flash().SetProtectionBits(0x1C);
  EXPECT_EQ(SpiOut(*flashReader_, {0x01, 0x00}), 0);
  EXPECT_TRUE(Flash().Protected()) << "a status write needs the tool's write enable";

  EXPECT_EQ(SpiOut(*flashReader_, {0x06}), 0);
  EXPECT_EQ(SpiOut(*flashReader_, {0x01, 0x00}), 0);
  EXPECT_FALSE(Flash().Protected());
  clock_.Advance(Flash().Timing().statusWriteMs);

  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0x00, 0x01, 0x00}, {0x12, 0x34}), 0);
  clock_.Advance(Flash().Timing().pageProgramMs);
  Bytes data(2);
  EXPECT_EQ(SpiIn(*flashReader_, {0x03, 0x00, 0x01, 0x00}, data), 0);
  EXPECT_EQ(data, (Bytes{0x12, 0x34}));

  EXPECT_EQ(SpiOut(*flashReader_, {0xC7}), 0);
  clock_.Advance(Flash().Timing().chipEraseMs);
  EXPECT_EQ(SpiIn(*flashReader_, {0x03, 0x00, 0x01, 0x00}, data), 0);
  EXPECT_EQ(data, (Bytes{0xFF, 0xFF}));
}

// Two parts of the tool's table have an enable-write-status command of length 0: the controller
// carries it out as an empty transaction.
TEST_F(ReaderControllerTest, AnEmptySpiTransactionIsAcceptedAndDoesNothing) {
  Flash().SetProtectionBits(0x1C);
  EXPECT_EQ(SpiOut(*flashReader_, {0x06}), 0);
  EXPECT_EQ(SpiOut(*flashReader_, {}), 0);
  EXPECT_EQ(Flash().StatusRegister(), 0x1C | 0x02);
  EXPECT_EQ(Flash().Counters().ignoredCommands, 0u);
}

// The data phase decides how much moves: the tool's last piece carries a sector count rounded
// down, and a one-byte read travels as two bytes with a count of 0.
TEST_F(ReaderControllerTest, SectorTransfersMoveTheDataPhaseFromTheAddressedSector) {
  Bytes image(1696);
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = uint8_t(i * 7);
  EXPECT_EQ(Send(*sectorReader_, SectorCdb(0xE6, 4, 3), DataDirection::kOut, image), 0);
  Bytes one = {0x5A};
  EXPECT_EQ(Send(*sectorReader_, SectorCdb(0xE6, 8, 0), DataDirection::kOut, one), 0);

  const auto storage = sectorReader_->Sectors()->Contents();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), storage.begin() + 4 * 512));
  EXPECT_EQ(storage[4 * 512 + 1696], 0xFF) << "nothing beyond the data phase";
  EXPECT_EQ(storage[8 * 512], 0x5A);
  EXPECT_EQ(storage[8 * 512 + 1], 0xFF);

  Bytes back(1696);
  EXPECT_EQ(Send(*sectorReader_, SectorCdb(0xE5, 4, 3), DataDirection::kIn, back), 0);
  EXPECT_EQ(back, image);
  Bytes two(2);
  EXPECT_EQ(Send(*sectorReader_, SectorCdb(0xE5, 8, 0), DataDirection::kIn, two), 0);
  EXPECT_EQ(two, (Bytes{0x5A, 0xFF}));
  Bytes last(512);
  EXPECT_EQ(Send(*sectorReader_, SectorCdb(0xE5, 127, 1), DataDirection::kIn, last), 0);
}

TEST_F(ReaderControllerTest, RestartLeavesAndReturnsWithAFreshControllerState) {
  EXPECT_EQ(SpiOut(*flashReader_, {0x06}), 0);
  ASSERT_TRUE(Flash().WriteEnabled());
  const uint64_t generation = flashReader_->Generation();

  EXPECT_EQ(Send(*flashReader_, RestartCdb()), 0);
  EXPECT_EQ(flashReader_->RestartCount(), 1u);
  EXPECT_EQ(presence_, (std::vector<bool>{false, true}));
  EXPECT_FALSE(Flash().WriteEnabled());
  EXPECT_NE(flashReader_->Generation(), generation);
  Bytes reply(20);
  EXPECT_EQ(Send(*flashReader_, IdentifyCdb(), DataDirection::kIn, reply), 0);
}

TEST_F(ReaderControllerTest, CommandFaultsByOpcodeAndByIndex) {
  flashReader_->AddCommandFault({.opcode = 0xE8, .after = 2, .count = 3});
  std::vector<int> statuses;
  for (int i = 0; i < 7; ++i) {
    Bytes status(2);  // the command set reads two bytes where one is wanted
    statuses.push_back(SpiIn(*flashReader_, {0x05}, status));
    EXPECT_EQ(SpiOut(*flashReader_, {0x04}), 0) << "other opcodes neither fail nor count";
  }
  EXPECT_EQ(statuses, (std::vector<int>{0, 0, 2, 2, 2, 0, 0}));

  // By index, and silent: the second and third command from now get no answer.
  flashReader_->ClearCommandFaults();
  flashReader_->AddCommandFault(
      {.opcode = std::nullopt, .after = 1, .count = 2, .effect = FaultEffect::kNoAnswer});
  statuses.clear();
  for (int i = 0; i < 4; ++i)
    statuses.push_back(SpiOut(*flashReader_, {0x04}));
  EXPECT_EQ(statuses, (std::vector<int>{0, -1, -1, 0}));
}

TEST_F(ReaderControllerTest, AFailingCommandIsNotCarriedOut) {
  flashReader_->AddCommandFault({.opcode = 0xE7, .after = 0, .count = 1});
  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0, 0, 0}, {0x00}), 2);
  EXPECT_EQ(Flash().Contents()[0], 0xFF);
}

TEST_F(ReaderControllerTest, PowerCutKeepsTheStorageUntilReplug) {
  flashReader_->CutPowerAfterCommands(2);
  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0, 0, 0}, {0x00}), 0);
  EXPECT_EQ(SpiOut(*flashReader_, {0x04}), 0);
  EXPECT_FALSE(flashReader_->Powered());
  EXPECT_EQ(presence_, (std::vector<bool>{false}));
  Bytes reply(20);
  EXPECT_EQ(Send(*flashReader_, IdentifyCdb(), DataDirection::kIn, reply), -1);
  EXPECT_EQ(trace_.Size(), 2u) << "a reader without power receives nothing";
  EXPECT_EQ(Flash().Contents()[0], 0x00);

  flashReader_->Replug();
  EXPECT_EQ(presence_, (std::vector<bool>{false, true}));
  EXPECT_EQ(Send(*flashReader_, IdentifyCdb(), DataDirection::kIn, reply), 0);
  EXPECT_EQ(SpiOut(*flashReader_, {0x04}), 0) << "the power-cut fault is gone";
  EXPECT_EQ(Flash().Contents()[0], 0x00);
}

// A flash reader whose flash holds a pattern with zeros in every byte, and the storage as its
// change listener saw it.
class PowerCutInside : public ReaderControllerTest {
 protected:
  void SetUp() override {
    ReaderControllerTest::SetUp();
    for (uint32_t i = 0; i < kFlashBytes; ++i)
      Flash().MutableContents()[i] = uint8_t(0x81 ^ (i * 13));
    before_ = Contents();
    mirror_ = before_;
    Flash().SetChangeListener([this](uint32_t offset, std::span<const uint8_t> bytes) {
      std::copy(bytes.begin(), bytes.end(), mirror_.begin() + offset);
    });
  }
  Bytes Contents() { return {Flash().Contents().begin(), Flash().Contents().end()}; }
  // Cuts the power inside the next command the reader receives.
  void CutInsideTheNextCommand(uint64_t seed) {
    flashReader_->CutPowerInsideCommand(flashReader_->CommandsReceived() + 1, seed);
  }
  bool OnlyRaisedBits(const Bytes& after) const {
    for (std::size_t i = 0; i < after.size(); ++i) {
      if ((after[i] & before_[i]) != before_[i])
        return false;
    }
    return true;
  }

  Bytes before_;
  Bytes mirror_;
};

// The typical cut: the tool polls the status while the erase runs.
TEST_F(PowerCutInside, AStatusPollWhileBusyLeavesTheRunningEraseHalfDone) {
  ASSERT_EQ(SpiOut(*flashReader_, {0xC7}), 0);
  ASSERT_TRUE(Flash().OperationRunning());
  CutInsideTheNextCommand(5);
  Bytes status(2);
  EXPECT_EQ(SpiIn(*flashReader_, {0x05}, status), -1);

  EXPECT_FALSE(flashReader_->Powered());
  EXPECT_EQ(presence_, (std::vector<bool>{false}));
  ASSERT_EQ(trace_.Size(), 2u);
  EXPECT_FALSE(trace_.Entries()[1].status.has_value());
  const Bytes after = Contents();
  EXPECT_NE(after, Bytes(kFlashBytes, 0xFF));
  EXPECT_NE(after, before_);
  EXPECT_TRUE(OnlyRaisedBits(after));
  EXPECT_EQ(mirror_, after) << "the persist file would hold what the flash holds";
}

TEST_F(PowerCutInside, ACutOnTheCommandThatStartsAProgramLeavesItHalfDone) {
  CutInsideTheNextCommand(3);
  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0, 0x01, 0}, Bytes(256, 0x00)), -1);
  EXPECT_FALSE(flashReader_->Powered());
  const Bytes after = Contents();
  const Bytes page(after.begin() + 0x100, after.begin() + 0x200);
  EXPECT_NE(page, Bytes(256, 0x00));
  EXPECT_NE(page, Bytes(before_.begin() + 0x100, before_.begin() + 0x200));
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 0x100, before_.begin()));
  EXPECT_TRUE(std::equal(after.begin() + 0x200, after.end(), before_.begin() + 0x200));
  EXPECT_EQ(mirror_, after);
}

// The emulator file's fault does as the counted cut with the same seed, and the command-line
// tool's power-cut action finds the half-done state already written.
TEST_F(PowerCutInside, AFaultLeavesTheSameBitsAsTheCountedCutAndThenRunsTheAction) {
  CutInsideTheNextCommand(11);
  SpiOut(*flashReader_, {0x02, 0, 0x01, 0}, Bytes(256, 0x00));
  const Bytes counted = Contents();

  SetUp();
  Bytes mirrorWhenTheActionRan;
  flashReader_->SetPowerCutAction([&] { mirrorWhenTheActionRan = mirror_; });
  flashReader_->AddCommandFault(
      {.opcode = 0xE7, .effect = FaultEffect::kPowerCutInside, .seed = 11});
  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0, 0x01, 0}, Bytes(256, 0x00)), -1);
  EXPECT_EQ(Contents(), counted);
  EXPECT_EQ(mirrorWhenTheActionRan, counted);
}

TEST_F(PowerCutInside, ACountAlreadyReachedCutsAtOnceInsideTheRunningOperation) {
  ASSERT_EQ(SpiOut(*flashReader_, {0xC7}), 0);
  flashReader_->CutPowerInsideCommand(flashReader_->CommandsReceived(), 2);
  EXPECT_FALSE(flashReader_->Powered());
  EXPECT_EQ(presence_, (std::vector<bool>{false}));
  EXPECT_NE(Contents(), Bytes(kFlashBytes, 0xFF));
  EXPECT_EQ(mirror_, Contents());
}

// With no flash operation running, and none started by the command, the power goes before the
// command reaches the storage, exactly as with a power-cut fault.
TEST_F(ReaderControllerTest, APowerCutInsideWhereNothingRunsIsACutBeforeTheCommand) {
  struct Case {
    const char* name;
    Bytes cdb;
    DataDirection direction;
    uint32_t length;
  };
  const auto in = DataDirection::kIn, none = DataDirection::kNone;
  const std::vector<Case> cases = {
      {"status poll", SpiCdb(0xE8, {0x05}, 2), in, 2},
      {"flash read", SpiCdb(0xE8, {0x03, 0, 0, 0}, 16), in, 16},
      {"write disable", SpiCdb(0xE7, {0x04}, 0), none, 0},
      {"identify", IdentifyCdb(), in, 20},
      {"restart", RestartCdb(), none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ReaderController>> readers;
    for (FaultEffect effect : {FaultEffect::kPowerCut, FaultEffect::kPowerCutInside}) {
      auto flash = std::make_unique<SpiFlash>(part_, kFlashBytes, FlashIdAnswers{}, clock_,
                                              TypicalFlashTiming(part_), false);
      auto& reader = readers.emplace_back(
          std::make_unique<ReaderController>(clock_, 1, std::move(flash), nullptr));
      EXPECT_EQ(SpiOut(*reader, {0x02, 0, 0, 0}, {0x12, 0x34}), 0);
      clock_.Advance(reader->Flash()->Timing().pageProgramMs);
      EXPECT_EQ(SpiOut(*reader, {0x06}), 0);
      reader->AddCommandFault({.opcode = std::nullopt, .effect = effect, .seed = 4});
      Bytes data(c.length, 0x00);
      EXPECT_EQ(Send(*reader, c.cdb, c.direction, data), -1);
      EXPECT_FALSE(reader->Powered());
      reader->Replug();
    }
    const ReaderController& cutBefore = *readers[0];
    const ReaderController& cutInside = *readers[1];
    EXPECT_EQ(ReadWholeStorage(cutInside), ReadWholeStorage(cutBefore));
    EXPECT_EQ(cutInside.Flash()->StatusRegister(), cutBefore.Flash()->StatusRegister());
    EXPECT_EQ(cutInside.RestartCount(), cutBefore.RestartCount());
    EXPECT_EQ(cutInside.CommandsReceived(), cutBefore.CommandsReceived());
  }
}

// Of the sectors one write carries, the first k are written, sector k up to a byte, the rest are
// left: the data always begins with what the storage got, and the seed moves the end.
TEST_F(ReaderControllerTest, APowerCutInsideASectorWriteWritesAPrefix) {
  constexpr uint32_t kLength = 3 * 512;
  Bytes data(kLength);
  for (uint32_t i = 0; i < kLength; ++i)
    data[i] = uint8_t(i % 251);  // never 0xFF, the blank storage
  const auto written = [&](uint64_t seed) {
    auto reader = std::make_unique<ReaderController>(clock_, 2, nullptr,
                                                     std::make_unique<SectorStorage>(kSectorBytes));
    Bytes mirror(kSectorBytes, 0xFF);
    reader->Sectors()->SetChangeListener([&](uint64_t offset, std::span<const uint8_t> bytes) {
      std::copy(bytes.begin(), bytes.end(), mirror.begin() + offset);
    });
    reader->CutPowerInsideCommand(1, seed);
    Bytes sent = data;
    EXPECT_EQ(Send(*reader, SectorCdb(0xE6, 4, 3), DataDirection::kOut, sent), -1);
    const auto storage = reader->Sectors()->Contents();
    EXPECT_TRUE(std::equal(storage.begin(), storage.end(), mirror.begin()));
    const auto start = storage.begin() + 4 * 512;
    const auto end = std::mismatch(data.begin(), data.end(), start).first - data.begin();
    EXPECT_TRUE(std::all_of(start + end, storage.end(), [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(storage.begin(), start, [](uint8_t b) { return b == 0xFF; }));
    return end;
  };
  std::set<std::ptrdiff_t> ends;
  for (uint64_t seed = 0; seed < 6; ++seed) {
    const std::ptrdiff_t end = written(seed);
    EXPECT_LT(end, kLength) << "never the whole write";
    EXPECT_EQ(written(seed), end) << "the same seed, the same bytes";
    ends.insert(end);
  }
  EXPECT_GT(ends.size(), 1u);
}

TEST_F(ReaderControllerTest, AStopFaultRunsTheStopActionThenTheCommandGoesOn) {
  std::vector<uint64_t> commandsAtStop;
  uint8_t byteAtStop = 0;
  // The action looks at the reader, which takes the controller's lock.
  flashReader_->SetStopAction([&] {
    commandsAtStop.push_back(flashReader_->CommandsReceived());
    byteAtStop = Flash().Contents()[0];
  });
  flashReader_->AddCommandFault({.opcode = 0xE7, .after = 1, .effect = FaultEffect::kStop});
  EXPECT_EQ(SpiOut(*flashReader_, {0x04}), 0);
  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0, 0, 0}, {0x00}), 0);
  EXPECT_EQ(commandsAtStop, (std::vector<uint64_t>{2}));
  EXPECT_EQ(byteAtStop, 0xFF) << "before the command reached the flash";
  EXPECT_EQ(Flash().Contents()[0], 0x00);
  EXPECT_EQ(trace_.Entries().back().status, 0);

  // Without an action the fault does nothing.
  sectorReader_->AddCommandFault({.opcode = 0xE6, .effect = FaultEffect::kStop});
  Bytes sector(512, 0x00);
  EXPECT_EQ(Send(*sectorReader_, SectorCdb(0xE6, 0, 1), DataDirection::kOut, sector), 0);
  EXPECT_EQ(sectorReader_->Sectors()->Contents()[0], 0x00);
}

TEST_F(ReaderControllerTest, AReaderThatStopsAnsweringIsTracedWithoutStatus) {
  flashReader_->StopAnswering();
  EXPECT_EQ(SpiOut(*flashReader_, {0x02, 0, 0, 0}, {0x00}), -1);
  EXPECT_EQ(Flash().Contents()[0], 0xFF);
  ASSERT_EQ(trace_.Size(), 1u);
  EXPECT_FALSE(trace_.Entries()[0].status.has_value());
  flashReader_->Replug();
  EXPECT_EQ(SpiOut(*flashReader_, {0x04}), 0);
}

}  // namespace
}  // namespace kq::test
