#include "discovery/device_list.h"

#include <gtest/gtest.h>

#include "counting_mutex_factory.h"

namespace kq {
namespace {

class DeviceListTest : public ::testing::Test {
 protected:
  // A list as an enumeration leaves it: every record with the device mutex of its position.
  void Fill(DeviceList& target, int32_t count) {
    target.records.reset(new DeviceRecord[count]());
    target.capacity = count;
    for (int32_t i = 0; i < count; ++i) {
      target.mutexes.push_back(mutexes.OpenOrCreate(DeviceMutexName(i)));
      target.records[i].commandMutex = target.mutexes.back().get();
      target.records[i].diskPath[0] = u'x';
    }
    target.count = count;
  }

  test::CountingMutexFactory mutexes;
};

TEST_F(DeviceListTest, FreeingAListWithoutArrayReportsFailure) {
  DeviceList list;
  list.count = 3;

  EXPECT_FALSE(FreeDeviceList(list));
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.records, nullptr);
}

// Lists longer than 20 records are released as well: nothing is left open behind a list.
class FreeDeviceListTest : public DeviceListTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(FreeDeviceListTest, ClosesEveryDeviceMutexAndReleasesTheArray) {
  DeviceList list;
  Fill(list, GetParam());

  EXPECT_TRUE(FreeDeviceList(list));

  EXPECT_EQ(list.records, nullptr);
  EXPECT_EQ(list.count, 0);
  EXPECT_TRUE(list.mutexes.empty());
  EXPECT_EQ(mutexes.openHandles(), 0);
  EXPECT_EQ(mutexes.Closes(DeviceMutexName(0)), 1);
  EXPECT_EQ(mutexes.Closes(DeviceMutexName(GetParam() - 1)), 1);
  EXPECT_FALSE(FreeDeviceList(list));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreeDeviceListTest, ::testing::Values(1, 3, 20, 21, 25));

TEST_F(DeviceListTest, ListThatIsNotFreedClosesItsMutexesWhenItEnds) {
  {
    DeviceList list;
    Fill(list, 3);
    EXPECT_EQ(mutexes.openHandles(), 3);
  }
  EXPECT_EQ(mutexes.openHandles(), 0);
}

TEST(DeviceMutexNameTest, CarriesThePositionInFourDigits) {
  EXPECT_EQ(DeviceMutexName(0), "[Device0000]");
  EXPECT_EQ(DeviceMutexName(17), "[Device0017]");
}

}  // namespace
}  // namespace kq
