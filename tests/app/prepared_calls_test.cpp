#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "app/prepared_calls.h"
#include "test_support.h"

using namespace brv;

namespace {

struct PreparedCallsTest : ::testing::Test {
  void SetUp() override {
    setCallPreparer("ReadiedProbe", [](const FunctionCall& call, CallOrigin origin) {
      if (!origin.remote() || call.value() == "refused") return std::shared_ptr<PreparedCall>();
      return std::make_shared<PreparedCall>("ReadiedProbe", call.value(), [value = call.value()] {
        if (value == "broken") throw std::runtime_error("Unable to read broken");
        return std::any(value + " read");
      });
    });
  }
  void TearDown() override { removeCallPreparer("ReadiedProbe"); }

  static FunctionCall probe(const std::string& value) {
    return makeCall("ReadiedProbe", "", value);
  }
};

}  // namespace

TEST_F(PreparedCallsTest, ACallTakesWhatWasReadiedForItOnceInItsScope) {
  EXPECT_FALSE(prepareCall(makeCall("SomethingElse"), CallOrigin::Tcp));
  EXPECT_FALSE(prepareCall(probe("a"), CallOrigin::Local)) << "the preparer decides";
  EXPECT_FALSE(prepareCall(probe("refused"), CallOrigin::Tcp));

  const std::shared_ptr<PreparedCall> a = prepareCall(probe("a"), CallOrigin::Tcp);
  ASSERT_TRUE(a);
  {
    const RunPrepared scope(a);
    EXPECT_FALSE(takePreparedCall("ReadiedProbe", "a")) << "its work is not done";
  }
  std::thread([&] { a->run(); }).join();
  EXPECT_TRUE(a->ready());
  EXPECT_FALSE(takePreparedCall("ReadiedProbe", "a")) << "outside the scope of its call";
  {
    const RunPrepared scope(a);
    EXPECT_FALSE(takePreparedCall("ReadiedProbe", "b"));
    EXPECT_FALSE(takePreparedCall("SomethingElse", "a"));
    const std::shared_ptr<PreparedCall> taken = takePreparedCall("readiedprobe", "a");
    ASSERT_TRUE(taken);
    EXPECT_EQ(std::any_cast<std::string>(taken->take()), "a read");
    EXPECT_FALSE(takePreparedCall("ReadiedProbe", "a")) << "taken once";
  }

  // What the work threw is thrown where the call takes it.
  const std::shared_ptr<PreparedCall> broken = prepareCall(probe("broken"), CallOrigin::Http);
  ASSERT_TRUE(broken);
  broken->run();
  const RunPrepared scope(broken);
  const std::shared_ptr<PreparedCall> taken = takePreparedCall("ReadiedProbe", "broken");
  ASSERT_TRUE(taken);
  EXPECT_THROW(taken->take(), std::runtime_error);
}

TEST_F(PreparedCallsTest, ReadiedCallsWaitingAreBoundedAndWhatIsLeftIsFreedOffThisThread) {
  // Past the bound, calls are not readied (they run as they always did).
  std::vector<std::shared_ptr<PreparedCall>> held;
  for (std::size_t i = 0; i < kMaxPreparedCalls; ++i) {
    held.push_back(prepareCall(probe("held"), CallOrigin::Tcp));
    ASSERT_TRUE(held.back());
  }
  EXPECT_FALSE(prepareCall(probe("one more"), CallOrigin::Tcp));
  held.front()->run();
  { const RunPrepared scope(held.front()); }
  EXPECT_TRUE(prepareCall(probe("one more"), CallOrigin::Tcp)) << "a call run makes room";
  held.clear();
  EXPECT_EQ(preparedCallsWaiting(), 0u);

  // Started on the preparing thread; what the call did not take is freed on
  // a worker, never on the thread that ran the call.
  auto where = std::make_shared<std::atomic<QThread*>>(nullptr);
  auto left = std::make_shared<PreparedCall>("ReadiedProbe", "left", [where] {
    // Says on which thread it is freed.
    return std::any(std::shared_ptr<int>(new int(1), [where](int* value) {
      where->store(QThread::currentThread());
      delete value;
    }));
  });
  std::atomic<bool> done{false};
  left->start([&done] { done = true; });
  ASSERT_TRUE(test::waitFor([&] { return done.load(); }));
  { const RunPrepared scope(left); }
  left.reset();
  ASSERT_TRUE(test::waitFor([&] { return where->load() != nullptr; }));
  EXPECT_NE(where->load(), QThread::currentThread());
}
