/*
 * Checks that loading an image into a flash-backed reader and into a sector-backed reader puts it
 * at address 0 and leaves the rest at 0xFF, even where a byte was cleared beforehand. An image one
 * byte larger than the storage is refused and changes nothing, and a reader without storage
 * refuses the image and reads back empty.
 */
#include "emulator/storage_image.h"

#include <gtest/gtest.h>

#include "emulator/reader_factory.h"
#include "emulator_test_support.h"

namespace kq::test {
namespace {

TEST(StorageImageTest, ImageAtAddressZeroAndBlankAfterIt) {
  VirtualClock clock;
  auto flashReader = MakeFlashReader(clock, {.row = 61, .sizeBytes = 4096});
  auto sectorReader = MakeSectorReader(clock, 4096);
  const Bytes image = {1, 2, 3};
  for (ReaderController* reader : {flashReader.get(), sectorReader.get()}) {
    if (reader->Flash())
      reader->Flash()->MutableContents()[100] = 0;
    if (reader->Sectors())
      reader->Sectors()->MutableContents()[100] = 0;
    ASSERT_TRUE(LoadImage(*reader, image));
    Bytes expected(4096, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin());
    EXPECT_EQ(ReadWholeStorage(*reader), expected);

    EXPECT_FALSE(LoadImage(*reader, Bytes(4097, 0)));
    EXPECT_EQ(ReadWholeStorage(*reader), expected) << "an image too large changes nothing";
  }
  auto without = MakeReaderWithoutStorage(clock, 0);
  EXPECT_FALSE(LoadImage(*without, image));
  EXPECT_TRUE(ReadWholeStorage(*without).empty());
}

}  // namespace
}  // namespace kq::test
