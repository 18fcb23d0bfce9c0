#include "vm/gadget/reply_sender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kq::gadget {
namespace {

// What the steps saw, in order: "hold", "data" or "status" (the written bytes' length tells
// them apart), "restart".
struct Recorder {
  std::vector<std::string> events;
  bool statusWriteFails = false;

  ReplySteps Steps() {
    ReplySteps steps;
    steps.awaitDelivery = [this] { events.push_back("hold"); };
    steps.sendIn = [this](std::span<const uint8_t> bytes) {
      const bool status = bytes.size() == kCswLength;
      events.push_back(status ? "status" : "data");
      return !(status && statusWriteFails);
    };
    steps.restart = [this] { events.push_back("restart"); };
    return steps;
  }
};

CommandReply Reply(std::size_t dataLength, bool answered, bool restart) {
  CommandReply reply;
  reply.dataIn.assign(dataLength, 0x5A);
  if (answered)
    reply.status = FormatCommandStatusWrapper(1, 0, CswStatus::kPassed);
  reply.restart = restart;
  return reply;
}

TEST(SendReply, RestartsOnlyOnceTheHostHasTheStatus) {
  using Events = std::vector<std::string>;
  struct Case {
    const char* what;
    CommandReply reply;
    RestartOrder order;
    bool statusWriteFails;
    Events expected;
    bool sent;
  };
  const Case cases[] = {
      {"data and status", Reply(20, true, false), RestartOrder::kAfterStatus, false,
       Events{"data", "status"}, true},
      {"status only", Reply(0, true, false), RestartOrder::kAfterStatus, false, Events{"status"},
       true},
      {"silent reader", Reply(0, false, false), RestartOrder::kAfterStatus, false, Events{}, true},
      {"restart", Reply(0, true, true), RestartOrder::kAfterStatus, false,
       Events{"hold", "status", "restart"}, true},
      {"restart whose status was lost", Reply(0, true, true), RestartOrder::kAfterStatus, true,
       Events{"hold", "status", "restart"}, false},
      {"restart before the status", Reply(0, true, true), RestartOrder::kBeforeStatus, false,
       Events{"restart"}, true},
      {"other command, restart-early reader", Reply(0, true, false), RestartOrder::kBeforeStatus,
       false, Events{"status"}, true},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    recorder.statusWriteFails = c.statusWriteFails;
    EXPECT_EQ(SendReply(c.reply, c.order, recorder.Steps()), c.sent) << c.what;
    EXPECT_EQ(recorder.events, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace kq::gadget
