// The GUI-thread check fires for a store call from another thread and stays
// quiet on the GUI thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/gui_thread.h"
#include "app/store.h"
#include "test_support.h"

namespace brv {
namespace {

struct GuiThreadCheck : ::testing::Test {
  void SetUp() override {
    previous = gui_thread::setViolationHandler([this](const char* where) {
      std::lock_guard lock(mutex);
      reached.push_back(where);
    });
  }
  void TearDown() override {
    gui_thread::setViolationHandler(previous);
    test::processPending();
  }

  std::mutex mutex;
  std::vector<std::string> reached;
  gui_thread::ViolationHandler previous;
};

TEST_F(GuiThreadCheck, FiresForAStoreCallFromAnotherThread) {
  ASSERT_TRUE(gui_thread::checksEnabled());
  Store& store = Store::get();
  store.touch();
  store.update([](ProductionState&) {}, false);
  EXPECT_TRUE(reached.empty());

  std::thread worker([&] {
    store.update([](ProductionState&) {}, false);
    store.publishRunTime();
  });
  worker.join();
  EXPECT_EQ(reached, (std::vector<std::string>{"update", "publishRunTime"}));
}

}  // namespace
}  // namespace brv
