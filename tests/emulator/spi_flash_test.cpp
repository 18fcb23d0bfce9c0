/*
 * Tests the SPI flash emulator by sending it raw opcode transactions and checking its memory,
 * status bits and counters against a virtual clock. The fixture builds a flash from a hand-made
 * part and that part's typical timing. Its helpers send write enable plus page program and then
 * advance the clock by the program time, read through the read opcode, and read the status
 * register. A derived fixture fills a larger flash with a pattern and mirrors every change through
 * the change listener. It then cuts running operations short with a seed and checks what a power
 * loss may leave. A last group checks that the default identification answers decode back to their
 * table row, and that overrides replace them.
 */
#include "emulator/spi_flash.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <set>
#include <vector>

#include "device/flash_id_answer.h"
#include "device/flash_identification.h"
#include "emulator/flash_id_answers.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

// Opcodes sent below: write enable, write disable, read status, write status, read, page program
// and enable write status.
constexpr uint8_t kWren = 0x06, kWrdi = 0x04, kRdsr = 0x05, kWrsr = 0x01, kRead = 0x03,
                  kProgram = 0x02, kEwsr = 0x50;

// A flash of a hand-built part, 4 KiB, driven by raw SPI transactions.
class SpiFlashTest : public ::testing::Test {
 protected:
  // Tests call this again to rebuild the flash with other part options. The timing is derived from
  // the new part before the flash is built with it, so part, timing and flash always match.
  void Make(const TestPartOptions& options, bool startProtected = false, uint32_t size = 4096) {
    part_ = TestPart(options);
    timing_ = TypicalFlashTiming(part_);
    flash_ =
        std::make_unique<SpiFlash>(part_, size, FlashIdAnswers{}, clock_, timing_, startProtected);
  }
  void SetUp() override { Make({}); }

  // A failed ASSERT here only returns from this helper, so the calling test goes on and later
  // expectations report what followed.
  void Out(Bytes command, Bytes data = {}) { ASSERT_TRUE(flash_->TransactOut(command, data)); }
  // Each program needs its own write enable, because the latch is dropped afterwards. Advancing by
  // the program time ends busy, so the next command is not ignored.
  void Program(uint32_t address, const Bytes& data) {
    Out({kWren});
    // The address goes out as three bytes, most significant first: 0x1F0 is sent as 0x00, 0x01,
    // 0xF0.
    Out({kProgram, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)}, data);
    clock_.Advance(timing_.pageProgramMs);
  }
  Bytes Read(uint32_t address, std::size_t length) {
    Bytes data(length);
    const Bytes command = {kRead, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    EXPECT_TRUE(flash_->TransactIn(command, data));
    return data;
  }
  // Bit 0 is busy, bit 1 is the write-enable latch and 0x1C are the protect bits, as the tests
  // below read them.
  uint8_t Status() {
    Bytes status(1);
    EXPECT_TRUE(flash_->TransactIn(Bytes{kRdsr}, status));
    return status[0];
  }

  VirtualClock clock_;
  FlashPartEntry part_{};
  FlashTiming timing_;
  std::unique_ptr<SpiFlash> flash_;
};

// Each case gives a page size, a start address near the end of a page, a length that runs past
// that end, and the page start where the rest lands.
TEST_F(SpiFlashTest, PageProgramWrapsInsideItsPage) {
  struct Case {
    uint32_t pageSize, address, length, wrappedTo;
  };
  for (const Case& c :
       {Case{256, 0x1F0, 32, 0x100}, Case{128, 0x2F8, 16, 0x280}, Case{32, 0x03C, 8, 0x020}}) {
    SCOPED_TRACE(c.pageSize);
    Make({.pageSize = c.pageSize});
    Bytes data(c.length);
    for (uint32_t i = 0; i < c.length; ++i)
      data[i] = uint8_t(i);
    Program(c.address, data);
    // The bytes left before the page end: for 256 and 0x1F0 this is 256 - 0xF0 = 16, so bytes
    // 0..15 fill 0x1F0..0x1FF and bytes 16..31 wrap to 0x100..0x10F.
    const uint32_t tail = c.pageSize - c.address % c.pageSize;
    for (uint32_t i = 0; i < c.length; ++i) {
      const uint32_t at = i < tail ? c.address + i : c.wrappedTo + (i - tail);
      EXPECT_EQ(flash_->Contents()[at], i) << "byte " << i;
    }
    // c.address + tail is the first byte of the following page, for example 0x200 in the first
    // case.
    EXPECT_EQ(flash_->Contents()[c.address + tail], 0xFF);  // next page untouched
  }
}

TEST_F(SpiFlashTest, ProgrammingOnlyClearsBits) {
  Program(0x10, {0xF0, 0x0F});
  Program(0x10, {0x3C, 0xFF});
  // Each program ANDs into the cell: 0xF0 & 0x3C = 0x30, and 0x0F & 0xFF keeps 0x0F.
  EXPECT_EQ(Read(0x10, 2), (Bytes{0x30, 0x0F}));
}

TEST_F(SpiFlashTest, ReadWrapsAtTheEndOfTheFlash) {
  Program(0, {0xA0, 0xA1});
  Program(0xFFE, {0xB0, 0xB1});
  // In a 4 KiB flash, reading four bytes from 0xFFE returns the last two bytes and then continues
  // at address 0.
  EXPECT_EQ(Read(0xFFE, 4), (Bytes{0xB0, 0xB1, 0xA0, 0xA1}));
  EXPECT_EQ(Read(0x1000, 1), (Bytes{0xA0}));  // address bits above the size are ignored
}

TEST_F(SpiFlashTest, ProtectBitsMakeProgramAndEraseFailSilently) {
  Make({.protectValue = 0x1C}, /*startProtected=*/true);
  flash_->MutableContents()[0] = 0x55;
  EXPECT_EQ(Status() & 0x1C, 0x1C);

  // Both the page program and the chip erase (0xC7) are refused, and each refusal counts once,
  // which gives 2.
  Program(0, {0x00});
  Out({kWren});
  Out({0xC7});
  EXPECT_EQ(flash_->Contents()[0], 0x55);
  EXPECT_EQ(flash_->Counters().refusedWhileProtected, 2u);
  // Only the protect bits remain: a refused command neither sets busy nor keeps the latch.
  EXPECT_EQ(Status(), 0x1C) << "not busy, write-enable latch dropped";

  // Any one protect bit of the row's value is enough.
  flash_->SetProtectionBits(0x04);
  Program(0, {0x00});
  EXPECT_EQ(flash_->Contents()[0], 0x55);
}

TEST_F(SpiFlashTest, StatusRegisterLockBitAloneProtectsNothing) {
  // With the row's value 0x8C, setting only 0x80 leaves the program free to clear the byte to
  // 0x00.
  Make({.protectValue = 0x8C});
  flash_->SetProtectionBits(0x80);
  Program(0, {0x00});
  EXPECT_EQ(flash_->Contents()[0], 0x00);
}

TEST_F(SpiFlashTest, StatusWriteNeedsTheWriteEnableLatch) {
  Make({}, /*startProtected=*/true);
  // Without write enable the status write is ignored and counted, and the protect bits stay set.
  Out({kWrsr, 0x00});
  EXPECT_EQ(Status() & 0x1C, 0x1C);
  EXPECT_EQ(flash_->Counters().statusWritesWithoutWriteEnable, 1u);

  Out({kWren});
  Out({kWrdi});
  Out({kWrsr, 0x00});
  EXPECT_EQ(flash_->Counters().statusWritesWithoutWriteEnable, 2u) << "write disable drops it";

  Out({kWren});
  // After write enable the status shows the protect bits plus the latch, 0x1C | 0x02 = 0x1E.
  EXPECT_EQ(Status(), 0x1C | 0x02);
  Out({kWrsr, 0x00});
  // The accepted write clears the protect bits and the latch at once and sets busy, which leaves
  // 0x01.
  EXPECT_EQ(Status(), 0x01) << "busy, latch cleared by the write";
  EXPECT_EQ(flash_->Counters().statusWrites, 1u);
}

// For a part that needs 0x50, the status write only takes effect when write enable, 0x50 and the
// status write arrive in that order with nothing between them. A status read between them is
// enough to break the sequence.
TEST_F(SpiFlashTest, EnableWriteStatusMustComeRightBeforeTheStatusWrite) {
  Make({.enableWriteStatus = true}, /*startProtected=*/true);
  struct Case {
    const char* name;
    std::vector<Bytes> sequence;
    bool written;
  };
  const std::vector<Case> cases = {
      {"without 0x50", {{kWren}, {kWrsr, 0}}, false},
      {"0x50 without write enable", {{kEwsr}, {kWrsr, 0}}, false},
      {"0x50 then a status read", {{kWren}, {kEwsr}, {kRdsr}, {kWrsr, 0}}, false},
      {"write enable, 0x50, status write", {{kWren}, {kEwsr}, {kWrsr, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one flash, so protection and latches are reset first and each outcome
    // depends only on its own sequence.
    flash_->SetProtectionBits(0x1C);
    flash_->ResetLatches();
    for (const Bytes& command : c.sequence) {
      if (command == Bytes{kRdsr}) {
        Status();
      } else {
        Out(command);
      }
    }
    // Lets any accepted status write finish before Protected() is checked.
    clock_.Advance(timing_.statusWriteMs);
    EXPECT_EQ(flash_->Protected(), !c.written);
  }
}

TEST_F(SpiFlashTest, ThreeByteStatusWriteSetsTheSecondRegister) {
  Make({.writeStatusLength = 3}, /*startProtected=*/true);
  Out({kWren});
  // The first data byte goes to the first register and clears the protect bits; the second data
  // byte goes to the second register.
  Out({kWrsr, 0x00, 0x02});
  EXPECT_FALSE(flash_->Protected());
  EXPECT_EQ(flash_->SecondStatusRegister(), 0x02);
}

TEST_F(SpiFlashTest, BusyLastsTheOperationTimeAndBlocksAllButStatusReads) {
  Make({.chipEraseWaitMs = 1000});
  // TypicalFlashTiming turns the part's 1000 ms wait into a 1500 ms chip erase.
  EXPECT_DOUBLE_EQ(timing_.chipEraseMs, 1500.0);
  Out({kWren});
  Out({0xC7});
  EXPECT_EQ(Status() & 0x01, 0x01);
  // While busy, the read gets 0xFF and is ignored, and so is the write enable that follows;
  // together they make the count of 2.
  EXPECT_EQ(Read(0, 2), (Bytes{0xFF, 0xFF}));
  Out({kWren});
  EXPECT_EQ(flash_->Counters().ignoredWhileBusy, 2u);
  // Busy still holds 0.001 ms before the end and drops exactly at the operation time. The latch is
  // clear too, so the status reads 0x00.
  clock_.Advance(timing_.chipEraseMs - 0.001);
  EXPECT_EQ(Status() & 0x01, 0x01);
  clock_.Advance(0.001);
  EXPECT_EQ(Status(), 0x00);

  Out({kWren});
  Out({kProgram, 0, 0, 0}, {0x00});
  clock_.Advance(timing_.pageProgramMs - 0.001);
  EXPECT_EQ(Status() & 0x01, 0x01);
  clock_.Advance(0.001);
  EXPECT_EQ(Status() & 0x01, 0x00);
}

TEST_F(SpiFlashTest, FaultsStuckBitsAndStuckBusy) {
  // Bits 0x81 of byte 0x20 stay at one whatever is programmed, while byte 0x21 takes the zero.
  flash_->AddStuckBits(0x20, 0x81);
  Program(0x20, {0x00, 0x00});
  EXPECT_EQ(Read(0x20, 2), (Bytes{0x81, 0x00}));

  flash_->SetStuckBusy(true);
  clock_.Advance(100000);
  EXPECT_EQ(Status() & 0x01, 0x01);
  // This program is sent while the flash is stuck busy.
  Program(0x21, {0x00});
  flash_->SetStuckBusy(false);
  EXPECT_EQ(Read(0x20, 1), (Bytes{0x81}));
}

TEST_F(SpiFlashTest, CommandsWithWrongLengthsAndUnknownOpcodesAreIgnored) {
  // Write enable must end after its opcode, so the extra byte makes it ignored. The program that
  // follows then finds no latch, and 0xAA is unknown, which gives three ignored commands.
  Out({kWren, 0x00});                // must end after the opcode
  Out({kProgram, 0, 0, 0}, {0x00});  // so this finds no latch
  Out({0xAA});                       // unknown
  EXPECT_EQ(flash_->Contents()[0], 0xFF);
  EXPECT_EQ(flash_->Counters().ignoredCommands, 3u);
}

// A NOR flash whose power goes while it is busy: the operation is applied at once and cut short
// later, as SpiFlash::CutShortRunningOperation describes.
class CutShortFlash : public SpiFlashTest {
 protected:
  // Sixteen 4 KiB sectors, so a cut erase can be judged sector by sector.
  static constexpr uint32_t kSize = 16 * 4096;
  enum class Operation : uint8_t { kPageProgram, kChipErase };

  void SetUp() override {
    Make({}, /*startProtected=*/false, kSize);
    // The pattern gives bytes with both set and clear bits that vary from page to page, so a cut
    // erase or a cut program has bits to change.
    for (uint32_t i = 0; i < kSize; ++i)
      flash_->MutableContents()[i] = uint8_t(i * 37 + (i >> 8));
    before_.assign(flash_->Contents().begin(), flash_->Contents().end());
    mirror_ = before_;
    // Copies each reported change into mirror_ at its offset, so the tests can compare mirror_
    // with the final contents.
    flash_->SetChangeListener([this](uint32_t offset, std::span<const uint8_t> bytes) {
      std::copy(bytes.begin(), bytes.end(), mirror_.begin() + offset);
    });
  }
  void Start(Operation operation) {
    Out({kWren});
    if (operation == Operation::kChipErase) {
      Out({0xC7});
    } else {
      // Programs 256 zero bytes at 0x001200, which fills the page 0x1200..0x12FF checked below.
      Out({kProgram, 0, 0x12, 0x00}, Bytes(256, 0x00));
    }
  }
  // The flash's memory after the operation, cut short with the seed.
  Bytes CutShort(Operation operation, uint64_t seed) {
    // Rebuilds the flash, the pattern and the mirror, so every call starts from the same state and
    // only the seed differs.
    SetUp();
    Start(operation);
    EXPECT_TRUE(flash_->CutShortRunningOperation(seed));
    return {flash_->Contents().begin(), flash_->Contents().end()};
  }

  Bytes before_;
  Bytes mirror_;  // what the change listener saw
};

TEST_F(CutShortFlash, TheSameSeedLeavesTheSameBitsAndAnotherSeedOthers) {
  for (Operation operation : {Operation::kPageProgram, Operation::kChipErase}) {
    SCOPED_TRACE(int(operation));
    const Bytes seven = CutShort(operation, 7);
    // The same seed must give identical contents, while seeds 8 and 0 must each give something
    // different from seed 7.
    EXPECT_EQ(CutShort(operation, 7), seven);
    EXPECT_NE(CutShort(operation, 8), seven);
    EXPECT_NE(CutShort(operation, 0), seven);
  }
}

// Programming can only clear bits: a cut program leaves every bit between what the page held and
// what the whole program would have left, and some of each.
TEST_F(CutShortFlash, ACutProgramLeavesOnlyBitsItWouldClearAtOne) {
  for (uint64_t seed : {0u, 1u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(seed);
    const Bytes after = CutShort(Operation::kPageProgram, seed);
    uint32_t leftAtOne = 0, cleared = 0;
    for (uint32_t i = 0; i < kSize; ++i) {
      const bool inPage = i >= 0x1200 && i < 0x1300;
      const uint8_t programmed = inPage ? 0x00 : before_[i];
      // No bit may go from zero to one.
      ASSERT_EQ(after[i] & ~before_[i], 0) << "bit raised at " << i;
      // Every bit that stays one after the full program must still be one. Outside the page,
      // programmed equals before_, so together with the check above those bytes must stay
      // unchanged.
      ASSERT_EQ(after[i] & programmed, programmed) << "at " << i;
      leftAtOne += std::popcount(uint8_t(after[i] & ~programmed));
      cleared += std::popcount(uint8_t(before_[i] & ~after[i]));
    }
    // Both counts must be above zero, so the program stopped partway: some bits in the page were
    // cleared and some were not.
    EXPECT_GT(leftAtOne, 0u);
    EXPECT_GT(cleared, 0u);
    EXPECT_EQ(mirror_, after) << "every change went to the listener";
  }
}

// Erasing can only raise bits: each 4 KiB sector of a cut erase is erased, untouched, or in
// between, and over a few seeds every kind turns up.
TEST_F(CutShortFlash, ACutEraseOnlyRaisesBitsSectorBySector) {
  // These flags collect results over all four seeds; each kind of sector only has to appear under
  // one of them.
  bool erased = false, untouched = false, between = false;
  for (uint64_t seed = 0; seed < 4; ++seed) {
    const Bytes after = CutShort(Operation::kChipErase, seed);
    for (uint32_t i = 0; i < kSize; ++i)
      ASSERT_EQ(after[i] & before_[i], before_[i]) << "bit cleared at " << i;
    for (uint32_t start = 0; start < kSize; start += 4096) {
      const Bytes sector(after.begin() + start, after.begin() + start + 4096);
      const bool allErased = sector == Bytes(4096, 0xFF);
      const bool same = std::equal(sector.begin(), sector.end(), before_.begin() + start);
      erased |= allErased;
      untouched |= same;
      between |= !allErased && !same;
    }
    EXPECT_EQ(mirror_, after) << "every change went to the listener";
  }
  EXPECT_TRUE(erased);
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(between);
}

TEST_F(CutShortFlash, ACutStatusWriteKeepsTheOldOrTheNewBits) {
  std::set<uint8_t> outcomes;
  for (uint64_t seed = 0; seed < 8; ++seed) {
    // A fresh protected flash for each seed, so the cut status write always goes from 0x1C to
    // 0x00.
    Make({}, /*startProtected=*/true);
    std::optional<uint8_t> reported;
    flash_->SetStatusListener([&reported](uint8_t bits) { reported = bits; });
    Out({kWren});
    Out({kWrsr, 0x00});
    ASSERT_TRUE(flash_->CutShortRunningOperation(seed));
    const uint8_t status = Status();
    // A cut status write leaves either the old bits 0x1C or the new 0x00, never a mix; over eight
    // seeds both outcomes must occur.
    EXPECT_TRUE(status == 0x1C || status == 0x00) << int(status);
    EXPECT_EQ(reported, status) << "the listener heard the bits the flash was left with";
    outcomes.insert(status);
  }
  EXPECT_EQ(outcomes.size(), 2u);
}

TEST_F(CutShortFlash, OnlyARunningOperationIsCutShort) {
  // Returns false when no operation is running, and then leaves the contents alone.
  EXPECT_FALSE(flash_->CutShortRunningOperation(1)) << "nothing started";
  Start(Operation::kPageProgram);
  EXPECT_TRUE(flash_->OperationRunning());
  clock_.Advance(timing_.pageProgramMs);
  EXPECT_FALSE(flash_->OperationRunning());
  const Bytes programmed(flash_->Contents().begin(), flash_->Contents().end());
  EXPECT_FALSE(flash_->CutShortRunningOperation(1)) << "the program has finished";
  EXPECT_EQ(Bytes(flash_->Contents().begin(), flash_->Contents().end()), programmed);

  // An erase refused by the protection starts nothing.
  flash_->SetProtectionBits(0x1C);
  // The refused erase leaves nothing running to cut short.
  Start(Operation::kChipErase);
  EXPECT_FALSE(flash_->OperationRunning());
  EXPECT_FALSE(flash_->CutShortRunningOperation(1));
}

// Every row's flash answers each identification opcode that can select it so that the tool's
// decoder, reading the part's number of bytes, picks that row.
TEST(FlashIdAnswersTest, DefaultAnswersDecodeToTheirRow) {
  VirtualClock clock;
  for (uint32_t row = 0; row < kFlashPartCount; ++row) {
    SpiFlash flash(FlashPartTable[row], 4096, DefaultFlashIdAnswers(row), clock, {});
    for (uint8_t opcode : kFlashIdOpcodes) {
      if (!StatedIdAnswer(row, opcode))
        continue;
      // 0x90 and 0xAB take three more bytes after the opcode; the other opcodes are sent alone.
      Bytes command(opcode == 0x90 || opcode == 0xAB ? 4 : 1, 0);
      command[0] = opcode;
      Bytes answer(IdentificationByteCount(opcode), 0);
      ASSERT_TRUE(flash.TransactIn(command, answer));
      uint32_t value = 0;
      // Assembles the received bytes with the first one lowest: EF 40 18 becomes 0x1840EF, the
      // form DecodeFlashId expects.
      for (std::size_t i = answer.size(); i-- > 0;)
        value = (value << 8) | answer[i];
      EXPECT_EQ(DecodeFlashId(value, opcode).index, row)
          << "row " << row << " opcode " << int(opcode);
    }
  }
}

TEST_F(SpiFlashTest, IdentificationOverrides) {
  FlashIdAnswers ids;
  ids[0x9F] = {true, {0xEF, 0x40, 0x18}};
  ids[0x90] = {false, {}};
  // The entry for 0x9F answers three bytes, and the entry for 0x90 has false and no bytes.
  flash_ = std::make_unique<SpiFlash>(part_, 4096, ids, clock_, timing_, false);
  Bytes answer(4, 0x11);
  EXPECT_TRUE(flash_->TransactIn(Bytes{0x9F}, answer));
  // Only three answer bytes are set, so the fourth byte read comes back as 0xFF.
  EXPECT_EQ(answer, (Bytes{0xEF, 0x40, 0x18, 0xFF}));
  Bytes untouched(4, 0x11);
  // The transaction for 0x90 fails and leaves the buffer exactly as it was.
  EXPECT_FALSE(flash_->TransactIn(Bytes{0x90, 0, 0, 0}, untouched));
  EXPECT_EQ(untouched, Bytes(4, 0x11));
}

}  // namespace
}  // namespace kq::test
