// The scroll wheel over the Input Settings pages scrolls them and changes
// nothing of the input: a control takes the wheel only once it has the
// focus.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "../ui/wheel_support.h"
#include "input_settings_support.h"
#include "state/input_state.h"

namespace brv::test {
namespace {

using InputSettingsWheel = InputSettingsFixture;

TEST_F(InputSettingsWheel, TheWheelOverAnUnfocusedControlScrollsEveryPage) {
  InputSettingsWindow* w = open("a");
  ASSERT_NE(w, nullptr);
  const nlohmann::json before = *store.input("a");
  QStringList without;
  const std::vector<WheelOutcome> outcomes = wheelOverEveryPage(*w, 200, &without);
  settle();
  expectWheelScrollsPages(outcomes);
  EXPECT_FALSE(outcomes.empty());
  EXPECT_EQ(nlohmann::json(*store.input("a")), before);
  EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
  int scrolling = 0;
  for (const WheelOutcome& o : outcomes) scrolling += o.canScroll;
  std::printf(
      "%zu controls turned (%d on pages that scroll) over %lld pages; pages without one: %s\n",
      outcomes.size(), scrolling, static_cast<long long>(w->tabButtons().size()),
      qPrintable(without.join(", ")));
}

}  // namespace
}  // namespace brv::test
