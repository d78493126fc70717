// Messages a channel receives before its owner sets a message callback are
// kept (bounded) and handed over first, in order; a reset forgets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meetings/rtc/channel.h"

namespace brv::rtc {
namespace {

class TestChannel : public Channel {
 public:
  bool isOpen() const override { return true; }
  bool isClosed() const override { return false; }
  void close() override {}
  void receive(const std::string& text) { triggerMessage(text); }
};

TEST(RtcChannel, MessagesBeforeTheCallbackAreKeptInOrderAndBounded) {
  TestChannel early;
  early.receive("hello");
  early.receive("second");
  std::vector<std::string> got;
  early.onMessage(nullptr, [&](std::string s) { got.push_back(std::move(s)); });
  early.receive("third");
  EXPECT_EQ(got, (std::vector<std::string>{"hello", "second", "third"}));
  early.resetCallbacks();

  // At most 64 are kept: the first ones.
  TestChannel flood;
  for (int i = 0; i < 100; ++i) flood.receive(std::to_string(i));
  got.clear();
  flood.onMessage(nullptr, [&](std::string s) { got.push_back(std::move(s)); });
  ASSERT_EQ(got.size(), 64u);
  EXPECT_EQ(got.front(), "0");
  EXPECT_EQ(got.back(), "63");
  flood.resetCallbacks();

  // And at most 1 MiB.
  TestChannel big;
  const std::string half(600 * 1024, 'x');
  big.receive(half);
  big.receive(half);
  big.receive("small");
  got.clear();
  big.onMessage(nullptr, [&](std::string s) { got.push_back(s.size() > 10 ? "big" : s); });
  EXPECT_EQ(got, (std::vector<std::string>{"big", "small"}));
  big.resetCallbacks();

  // A reset forgets what was kept.
  TestChannel reset;
  reset.receive("old");
  reset.resetCallbacks();
  got.clear();
  reset.onMessage(nullptr, [&](std::string s) { got.push_back(std::move(s)); });
  EXPECT_TRUE(got.empty());
  reset.resetCallbacks();
}

}  // namespace
}  // namespace brv::rtc
