// What the teleprompter registers while the prompter module starts: the
// window id, the Tools entry, the Add Input page, the settings tab (with
// its script status line), the card menu entries and the web route.
#include <QLabel>
#include <memory>

#include "../../scoreboard/scoreboard_prompter_fixture.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/input_pages.h"
#include "app/registries/input_settings_tabs.h"
#include "net/http/route_registry.h"
#include "show/prompter/prompter_params.h"
#include "show/prompter/ui/prompter_ui.h"

namespace brv {
namespace {

// Checks that the teleprompter's entries can be found in the application's registries and that
// they work on the right inputs. The first test looks entries up by name and tries them on a
// Teleprompter and on a Colour input, then opens the controller through its window id. The second
// builds the settings tab and follows its status label through a command. The controller outlives
// a test body, so the teardown deletes it and runs pending events before the base class cleans up.
class PrompterRegisterTest : public test::ScoreTest {
 protected:
  void TearDown() override {
    if (QWidget* w = prompter::prompterController()) delete w;
    test::processPending();
    ScoreTest::TearDown();
  }
};

TEST_F(PrompterRegisterTest, EntriesOfTheRegistries) {
  prompter::PrompterParams p;
  p.text = "x";
  addTyped("tp", "Teleprompter", json(p));
  addTyped("cam", "Colour", nullptr);
  // Both references are taken after the second add, so that no later add can disturb them.
  const InputState& prompter = *Store::get().input("tp");
  const InputState& camera = *Store::get().input("cam");

  QStringList menu;
  for (const InputMenuEntry& e : InputMenuRegistry::list())
    if (e.label.startsWith("Teleprompter")) {
      // Further entries with this prefix may follow the first three; they are not compared by
      // label, but must still show for the teleprompter alone.
      if (menu.size() < 3) menu << e.label;
      EXPECT_TRUE(e.visible(prompter));
      EXPECT_FALSE(e.visible(camera));
    }
  EXPECT_EQ(menu, (QStringList{"Teleprompter Window", "Teleprompter Play / Pause",
                               "Teleprompter Back to Top"}));

  // Starts false, so a tab that is not registered fails like one that applies to the wrong input.
  bool tab = false;
  for (const InputSettingsTab& t : InputSettingsTabRegistry::list())
    if (t.name == "Teleprompter") tab = t.applies(prompter) && !t.applies(camera);
  EXPECT_TRUE(tab);
  bool tools = false;
  for (const auto& e : ToolsMenuRegistry::list())
    if (e.title == "Teleprompter") tools = e.group == "Presenter";
  EXPECT_TRUE(tools);
  bool page = false;
  for (const InputPage& pg : InputPageRegistry::list())
    if (pg.name == "Teleprompter") page = pg.icon == "menu";
  EXPECT_TRUE(page);
  EXPECT_TRUE(HttpRouteRegistry::map().count("prompter"));

  // The window id opens the controller; asking again keeps the one window.
  ASSERT_TRUE(DialogRegistry::open("teleprompter"));
  QWidget* first = prompter::prompterController();
  ASSERT_NE(first, nullptr);
  DialogRegistry::open("teleprompter");
  // The same pointer shows that the second call did not build another window.
  EXPECT_EQ(prompter::prompterController(), first);
}

TEST_F(PrompterRegisterTest, SettingsTabTellsTheScript) {
  prompter::PrompterParams p;
  p.text = "x";
  p.file = "/scripts/Evening News.md";
  addTyped("tp", "Teleprompter", json(p));
  std::unique_ptr<QWidget> tab(prompter::prompterSettingsTab("tp"));
  auto* status = tab->findChild<QLabel*>("prompterScriptStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), "Script: /scripts/Evening News.md");
  // Ten Cyrillic letters take 20 bytes in UTF-8, so the 10 below proves that characters are
  // counted. Setting the text also drops the file name from the status.
  EXPECT_EQ(run("PrompterSetText", "\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419"),
            "");
  test::processPending();
  EXPECT_EQ(status->text(), "Script: 10 characters");
}

}  // namespace
}  // namespace brv
