// The engine's services check that they run on the GUI thread.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "app/gui_thread.h"
#include "engine/engine.h"
#include "engine_test_support.h"

namespace brv {
namespace {

// The handler may be called on the worker thread, hence the lock around `reached`. The worker is
// joined before the old handler is put back and the vector is read, so no report can come in
// meanwhile.
TEST(GuiThreadServices, AServiceCallFromAnotherThreadIsReported) {
  test::resetProduction();
  Engine engine;
  std::mutex mutex;
  std::vector<std::string> reached;
  auto previous = gui_thread::setViolationHandler([&](const char* where) {
    std::lock_guard lock(mutex);
    reached.push_back(where);
  });
  std::thread worker([&] {
    engine.switcher().fadeToBlack();
    engine.functions().tryExecute(makeCall("NoSuchThing"));
  });
  worker.join();
  gui_thread::setViolationHandler(previous);
  ASSERT_GE(reached.size(), 2u);
  EXPECT_EQ(reached.front(), "fadeToBlack");
  // The call was tryExecute, yet the name reported is "execute".
  EXPECT_NE(std::find(reached.begin(), reached.end(), "execute"), reached.end());
  test::processPending();
}

}  // namespace
}  // namespace brv
