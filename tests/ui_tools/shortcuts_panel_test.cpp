/*
 * Drives the shortcuts panel through its widgets: shortcuts written to the settings in the Store
 * become tiles, and a mouse press sent to a tile comes back as a function call that changes the
 * production's preview. The tests share the process-wide Store and Engine, so both reset the
 * production at the start and at the end. Tiles follow a settings change with a delay, which is
 * why the tests wait for the expected tile count before they collect and sort them.
 */
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>

#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "ui/tools/shortcuts_panel.h"
#include "ui/tools/tools_module.h"

using namespace brv;

namespace {

Shortcut shortcutOf(const char* fn, const char* input, const char* display = "Default") {
  Shortcut s;
  s.fn = fn;
  s.input = input;
  s.display = display;
  s.key = "None";
  return s;
}

// Collects tiles in the order of the widget tree, which need not be their order on screen, so the
// tests sort the result by position. The pointers are borrowed: the tiles stay owned by the panel.
std::vector<ShortcutTile*> tiles(QWidget* panel) {
  std::vector<ShortcutTile*> found;
  for (QWidget* w : panel->findChildren<QWidget*>())
    if (auto* tile = dynamic_cast<ShortcutTile*>(w)) found.push_back(tile);
  return found;
}

}  // namespace

TEST(ShortcutsPanel, TilesFollowTallyAndAClickRunsTheFunction) {
  test::resetProduction();
  test::addInput("red", "Red");
  test::addInput("blue", "Blue");
  Engine::get().switcher().setTally({}, {});
  openShortcutsPanel(Engine::get());
  QWidget* panel = shortcutsPanelWindow();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(test::waitFor([&] {
    for (QLabel* l : panel->findChildren<QLabel*>())
      if (l->text().startsWith("No shortcuts have been created")) return true;
    return false;
  }));

  Shortcut disabled = shortcutOf("Cut", "");
  disabled.disabled = true;
  Store::get().updateSettings([&](AppSettings& s) {
    s.shortcuts = {shortcutOf("PreviewInput", "2"), shortcutOf("Cut", "1", "Colour"), disabled,
                   shortcutOf("NoSuchFunctionAnyMore", "")};
  });
  // Four shortcuts are stored but three tiles are expected: the disabled one gets none, while the
  // one with an unknown function still does.
  ASSERT_TRUE(test::waitFor([&] { return tiles(panel).size() == 3; }));
  std::vector<ShortcutTile*> t = tiles(panel);
  // Reading order, row first: a tile at x 300, y 0 weighs 300 and comes before one at x 0, y 80,
  // which weighs 800000. This holds as long as x stays below 10000.
  std::sort(t.begin(), t.end(), [](auto* a, auto* b) { return a->x() + a->y() * 10000 < b->x() + b->y() * 10000; });
  EXPECT_EQ(t[0]->background(), QColor("#1A3C75"));
  const auto& display = Store::get().settings.display;
  // The first list is the program tally, the second the preview tally. Input "2" of the first tile
  // resolves to blue, the second input added, so that tile takes the preview colour.
  Engine::get().switcher().setTally({"red"}, {"blue"});
  EXPECT_EQ(t[0]->background(), QColor(QString::fromStdString(display.previewColour)));
  EXPECT_EQ(t[1]->background(), QColor("#0B7A0B"));  // "Colour" wins over the program tally
  // Blue is now in both lists, and program wins over preview.
  Engine::get().switcher().setTally({"red", "blue"}, {"blue"});
  EXPECT_EQ(t[0]->background(), QColor(QString::fromStdString(display.outputColour)));

  // A click runs the shortcut's function with its input.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t[0], &press);
  EXPECT_EQ(Store::get().production.preview.value_or(""), "blue");
  // A tile whose function is gone runs nothing.
  QApplication::sendEvent(t[2], &press);

  // The module's id toggles the panel through its window lookup.
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  tools::init(context);
  // A QPointer turns null when the panel is deleted, so the check after the toggle never reads a
  // dead widget.
  const QPointer<QWidget> open(panel);
  DialogRegistry::toggle("shortcutsPanel");
  test::processPending();
  // Toggled off, the panel closes, and goes with its close.
  EXPECT_TRUE(!open || !open->isVisible());
  test::processPending();
  Engine::get().switcher().setTally({}, {});
  test::resetProduction();
}

// A tile of a shortcut a remote caller brought in says so and runs as that
// caller's call, though the operator clicks it; the operator's own stays local.
TEST(ShortcutsPanel, ARemoteCallersTileRunsAsThatCaller) {
  test::resetProduction();
  test::addInput("red", "Red");
  test::addInput("blue", "Blue");
  openShortcutsPanel(Engine::get());
  QWidget* panel = shortcutsPanelWindow();
  ASSERT_NE(panel, nullptr);
  Shortcut theirs = shortcutOf("PreviewInput", "2");
  theirs.origin = CallOrigin::Http;
  Store::get().updateSettings([&](AppSettings& s) {
    s.shortcuts = {shortcutOf("PreviewInput", "1"), theirs};
  });
  ASSERT_TRUE(test::waitFor([&] { return tiles(panel).size() == 2; }));
  std::vector<ShortcutTile*> t = tiles(panel);
  std::sort(t.begin(), t.end(),
            [](auto* a, auto* b) { return a->x() + a->y() * 10000 < b->x() + b->y() * 10000; });
  EXPECT_FALSE(t[0]->toolTip().contains("remote caller"));
  EXPECT_TRUE(t[1]->toolTip().contains("\u26A0 Came from a remote caller (HTTP)"))
      << t[1]->toolTip().toStdString();
  std::vector<std::string> origins;
  FunctionEngine& functions = Engine::get().functions();
  // The origin is read while the call is being reported, which is when it tells whose call is
  // running. The lambda holds references to locals, so the observer has to be removed before the
  // test returns.
  const auto observer = functions.addObserver(
      [&](const FunctionCall&) { origins.emplace_back(functions.origin().name()); });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The order matters: the first tile previews red and the second blue, so a final preview of blue
  // shows that the second call took effect too.
  for (ShortcutTile* tile : t) QApplication::sendEvent(tile, &press);
  functions.removeObserver(observer);
  EXPECT_EQ(origins, (std::vector<std::string>{"local", "http"}));
  EXPECT_EQ(Store::get().production.preview.value_or(""), "blue");
  // Shortcuts are part of the settings, not of the production, so they are cleared separately.
  Store::get().updateSettings([](AppSettings& s) { s.shortcuts.clear(); });
  panel->close();
  test::processPending();
  test::resetProduction();
}
