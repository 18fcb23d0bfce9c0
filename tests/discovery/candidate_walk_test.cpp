#include "discovery/candidate_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scripted_device_tree.h"

namespace kq {
namespace {

std::vector<std::u16string> Walk(test::ScriptedDeviceTree& tree, std::u16string_view usb,
                                 std::size_t stopAfter = SIZE_MAX) {
  std::vector<std::u16string> visited;
  WalkCandidates(tree, usb, [&](std::u16string_view candidate) {
    visited.emplace_back(candidate);
    return visited.size() < stopAfter;
  });
  return visited;
}

// U has the children S0 to S11, each with a child K0 to K11.
class DeepTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.AddNode(u"U");
    for (int i = 0; i < 12; ++i) {
      const auto n = std::u16string(1, static_cast<char16_t>(u'a' + i));
      tree.AddNode(u"S" + n, u"U");
      tree.AddNode(u"K" + n, u"S" + n);
    }
  }
  test::ScriptedDeviceTree tree;
};

TEST_F(DeepTreeTest, VisitsTheFirstChildTwiceAndStopsAfterEightPasses) {
  const std::vector<std::u16string> expected = {u"U",  u"Sa", u"Sa", u"Ka", u"Sb", u"Kb",
                                                u"Sc", u"Kc", u"Sd", u"Kd", u"Se", u"Ke",
                                                u"Sf", u"Kf", u"Sg", u"Kg", u"Sh", u"Kh"};
  EXPECT_EQ(Walk(tree, u"U"), expected);
  static_assert(kMaxCandidates == 18);
}

TEST_F(DeepTreeTest, EndsWhenTheVisitorHasFoundTheDisk) {
  const auto visited = Walk(tree, u"U", 4);
  EXPECT_EQ(visited, (std::vector<std::u16string>{u"U", u"Sa", u"Sa", u"Ka"}));
  EXPECT_EQ(tree.queries().back(), u"Sa");  // no sibling asked for after the end
}

TEST(CandidateWalkTest, UsbNodeWithoutChildIsTheOnlyCandidate) {
  test::ScriptedDeviceTree tree;
  tree.AddNode(u"U");
  EXPECT_EQ(Walk(tree, u"U"), std::vector<std::u16string>{u"U"});
}

TEST(CandidateWalkTest, SiblingsWithoutChildrenAreVisitedOnce) {
  test::ScriptedDeviceTree tree;
  tree.AddNode(u"U");
  tree.AddNode(u"A", u"U");
  tree.AddNode(u"B", u"U");
  EXPECT_EQ(Walk(tree, u"U"), (std::vector<std::u16string>{u"U", u"A", u"A", u"B"}));
}

}  // namespace
}  // namespace kq
