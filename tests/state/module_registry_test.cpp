#include "state/module_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string>& runLog() {
  static std::vector<std::string> log;
  return log;
}

// Two modules registered by this unit at static initialisation, the later
// one with the lower order number.
BRV_REGISTER_MODULE(90, registry_test_late);
BRV_REGISTER_MODULE(20, registry_test_early);

bool lateRegistrationDone = false;

void brv_module_init_registry_test_late() { runLog().push_back("registry_test_late"); }

void brv_module_init_registry_test_early() {
  runLog().push_back("registry_test_early");
  // A module registered while the modules run must not join the running
  // pass (and must not disturb the iteration).
  if (!lateRegistrationDone) {
    lateRegistrationDone = true;
    brv::registerModule(1, "registry_test_added_while_running",
                        [] { runLog().push_back("registry_test_added_while_running"); });
  }
}

brv::ModuleRegistration entry(int order, const std::string& name, std::vector<std::string>& log) {
  return {order, name, [&log, name] { log.push_back(name); }};
}

std::vector<std::string> namesOf(const std::vector<brv::ModuleRegistration>& list) {
  std::vector<std::string> names;
  for (const auto& m : list) names.push_back(m.name);
  return names;
}

}  // namespace

TEST(ModuleRegistryTest, RunsByOrderAndKeepsRegistrationOrderForTies) {
  std::vector<std::string> log;
  brv::runModules({entry(50, "first50", log), entry(10, "ten", log), entry(50, "second50", log),
                   entry(5, "five", log)});
  EXPECT_EQ(log, (std::vector<std::string>{"five", "ten", "first50", "second50"}));

  log.clear();
  brv::runModules({entry(95, "updater", log), entry(30, "titles", log)});
  EXPECT_EQ(log, (std::vector<std::string>{"titles", "updater"}));
}

TEST(ModuleRegistryTest, NoRegistrationsDoNothing) { EXPECT_NO_THROW(brv::runModules({})); }

TEST(ModuleRegistryTest, SameNameTwiceRunsBoth) {
  std::vector<std::string> log;
  brv::runModules({entry(40, "shortcuts", log), entry(40, "shortcuts", log)});
  EXPECT_EQ(log, (std::vector<std::string>{"shortcuts", "shortcuts"}));
}

TEST(ModuleRegistryTest, EmptyInitialiserThrowsWhenItsTurnComes) {
  std::vector<std::string> log;
  std::vector<brv::ModuleRegistration> modules{
      entry(10, "before", log), {20, "empty", {}}, entry(30, "after", log)};
  EXPECT_THROW(brv::runModules(modules), std::bad_function_call);
  EXPECT_EQ(log, (std::vector<std::string>{"before"}));
}

TEST(ModuleRegistryTest, FailingInitialiserStopsTheRun) {
  std::vector<std::string> log;
  std::vector<brv::ModuleRegistration> modules{
      entry(10, "before", log),
      {20, "failing", [] { throw std::runtime_error("cannot start"); }},
      entry(30, "after", log)};
  EXPECT_THROW(brv::runModules(modules), std::runtime_error);
  EXPECT_EQ(log, (std::vector<std::string>{"before"}));
}

TEST(ModuleRegistryTest, RegisterAppendsAndReturnsOne) {
  auto& list = brv::ModuleRegistry::list();
  const auto before = list.size();
  EXPECT_EQ(brv::registerModule(70, "registry_test_appended", [] {}), 1);
  EXPECT_EQ(brv::registerModule(70, "registry_test_appended", [] {}), 1);
  ASSERT_EQ(list.size(), before + 2);
  EXPECT_EQ(list[before].name, "registry_test_appended");
  EXPECT_EQ(list[before].order, 70);
  EXPECT_EQ(list[before + 1].name, "registry_test_appended");
}

// The only test that runs the process-wide registry: the macro registered
// this unit's two modules before main, in the order they are written.
TEST(ModuleRegistryTest, InitModulesRunsTheRegistryAndLeavesItInRegistrationOrder) {
  const auto& list = brv::ModuleRegistry::list();
  auto names = namesOf(list);
  auto late = std::find(names.begin(), names.end(), "registry_test_late");
  auto early = std::find(names.begin(), names.end(), "registry_test_early");
  ASSERT_NE(late, names.end());
  ASSERT_NE(early, names.end());
  EXPECT_LT(late, early);
  EXPECT_EQ(list[late - names.begin()].order, 90);

  runLog().clear();
  brv::initModules();
  std::vector<std::string> ours;
  for (const auto& n : runLog())
    if (n.rfind("registry_test_", 0) == 0) ours.push_back(n);
  EXPECT_EQ(ours, (std::vector<std::string>{"registry_test_early", "registry_test_late"}));

  // The registry itself is unchanged apart from the module added by the run,
  // which sits at the end.
  auto after = namesOf(list);
  ASSERT_EQ(after.size(), names.size() + 1);
  EXPECT_TRUE(std::equal(names.begin(), names.end(), after.begin()));
  EXPECT_EQ(after.back(), "registry_test_added_while_running");
}

// Modules registered through the registry out of order run by order number,
// ties in registration order. Only this test's entries are run, so the test
// does not depend on whether the whole registry has run before.
TEST(ModuleRegistryTest, RegisteredOutOfOrderRunInOrder) {
  // The entries stay in the process-wide registry, so they log to the
  // static run log rather than to anything on this test's stack.
  for (const auto& [order, name] :
       std::vector<std::pair<int, std::string>>{{50, "registry_order_first50"},
                                                {10, "registry_order_ten"},
                                                {50, "registry_order_second50"},
                                                {5, "registry_order_five"}})
    brv::registerModule(order, name, [name = name] { runLog().push_back(name); });

  std::vector<brv::ModuleRegistration> ours;
  for (const auto& m : brv::ModuleRegistry::list())
    if (m.name.rfind("registry_order_", 0) == 0) ours.push_back(m);
  EXPECT_EQ(namesOf(ours),
            (std::vector<std::string>{"registry_order_first50", "registry_order_ten",
                                      "registry_order_second50", "registry_order_five"}));

  runLog().clear();
  brv::runModules(ours);
  EXPECT_EQ(runLog(),
            (std::vector<std::string>{"registry_order_five", "registry_order_ten",
                                      "registry_order_first50", "registry_order_second50"}));
}
