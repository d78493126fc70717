/*
 * Checks the transition menus and the T-bar as free-standing widgets, without the panel that owns
 * them. The menu builders take the current choice and callbacks, so the tests build a menu, read
 * its entries through texts() and trigger actions to see what the callbacks receive. The merge
 * entry differs: it writes straight to the shared Store. The T-bar test sends mouse events to the
 * widget and counts its moved signal.
 */
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "../cards/cards_support.h"
#include "ui/transitions/tbar.h"
#include "ui/transitions/transition_menus.h"

namespace brv {

namespace {

using MenusTest = test::CardsFixture;
using Texts = std::vector<std::string>;

}  // namespace

TEST_F(MenusTest, DurationField) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Zero and 2147483647, the largest signed 32-bit integer, are both accepted; a negative or a far
  // larger number gives no value instead of being clamped.
  const Case cases[] = {{"abc", std::nullopt}, {"-5", std::nullopt},
                        {"99999999999", std::nullopt}, {"0", 0.0},
                        {"2147483647", 2147483647.0}, {"750", 750.0}};
  for (const Case& c : cases) EXPECT_EQ(parseDuration(c.text), c.value) << c.text;

  std::vector<double> reported;
  std::unique_ptr<QMenu> menu(
      transitionMenu("Fade", 1500.7, {}, [&](double d) { reported.push_back(d); }, false));
  auto* field = menu->findChild<QLineEdit*>("duration");
  ASSERT_NE(field, nullptr);
  // The fraction of 1500.7 is cut off; rounding would show 1501.
  EXPECT_EQ(field->text(), "1500");
  // A refused text gives way to the duration the field holds.
  const std::pair<const char*, const char*> typed[] = {
      {"abc", "1500"}, {"-5", "1500"}, {"99999999999", "1500"}, {"0", "0"}, {"x", "0"}};
  for (const auto& [text, shown] : typed) {
    field->setText(text);
    Q_EMIT field->editingFinished();
    EXPECT_EQ(field->text(), shown) << text;
  }
  // Five edits give one report, as the four refused texts never reach the callback. The last "x"
  // falls back to 0 and not to 1500, because the accepted 0 had become the held duration.
  EXPECT_EQ(reported, std::vector<double>{0.0});

  // Return on a refused value keeps the menu open, showing the duration it
  // holds; on a readable one it closes the menu.
  menu->popup(QPoint(100, 100));
  ASSERT_TRUE(test::waitFor([&] { return menu->isVisible(); }));
  field->setFocus();
  field->setText("1h30");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(field->text(), "0");
  field->setText("750");
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(reported.back(), 750.0);
}

TEST_F(MenusTest, EffectsAndStingers) {
  std::vector<std::string> picked;
  std::unique_ptr<QMenu> menu(transitionMenu(
      "Stinger3", 500, [&](const std::string& e) { picked.push_back(e); }, {}, true));
  const Texts t = texts(*menu);
  EXPECT_EQ(t.front(), "Fade");
  EXPECT_EQ(std::count(t.begin(), t.end(), "Cut"), 0);
  // The current effect is matched by its stored name Stinger3, without a space, while the entry
  // reads Stinger 3. The star stands for a tick.
  EXPECT_NE(std::find(t.begin(), t.end(), "*Stinger 3"), t.end());
  for (QAction* a : menu->actions())
    if (a->text() == "Stinger 8") a->trigger();
  EXPECT_EQ(picked, std::vector<std::string>{"Stinger8"});

  // With the merge flag off only effect items could be ticked.
  Store::get().production.mergeOnTop = false;
  std::unique_ptr<QMenu> cut(transitionMenu("Cut", 500, {}, {}, false));
  for (const std::string& s : texts(*cut)) EXPECT_NE(s.substr(0, 1), "*") << s;
  std::unique_ptr<QMenu> label(transitionMenu("Stinger 3", 500, {}, {}, true));
  for (const std::string& s : texts(*label)) EXPECT_NE(s.substr(0, 1), "*") << s;

  // The merge item writes the production and marks it unsaved.
  Store::get().production.mergeOnTop = true;
  // Cleared first, so that the true checked below comes from triggering the merge item.
  Store::get().production.unsaved = false;
  for (QAction* a : menu->actions())
    if (a->text().startsWith("Merge")) a->trigger();
  EXPECT_FALSE(Store::get().production.mergeOnTop);
  EXPECT_TRUE(Store::get().production.unsaved);
}

TEST_F(MenusTest, SourceAndInputItems) {
  addTypedInput("m1", "Mix", "Virtual").virtualOf = "x";
  addTypedInput("m2", "Mix", "Second mix");
  addTypedInput("cam", "Colour", "Camera 1");
  addTypedInput("e", "Colour", "");
  QMenu sources;
  std::string picked;
  addOutputSourceItems(&sources, "Input3", [&](const std::string& v) { picked = v; }, true);
  EXPECT_EQ(texts(sources), (Texts{"Output", "Preview", "MultiView", "MultiView2", "Replay",
                                   "Mix1", "Mix2", "Input1 Virtual", "Input2 Second mix",
                                   "*Input3 Camera 1", "Input4 "}));
  // Index 6 is the seventh entry. Mixes have a count of their own, so the second Mix input is
  // offered as Mix2 besides its place in the list of inputs.
  sources.actions()[6]->trigger();
  EXPECT_EQ(picked, "Mix2");

  QMenu inputs;
  addInputItems(&inputs, "", [&](const std::string& v) { picked = v; }, true);
  EXPECT_EQ(texts(inputs),
            (Texts{"*None", "1 Virtual", "2 Second mix", "3 Camera 1", "4 "}));
  // The source menu handed over the name Mix2; this one hands over the input's key, not its number
  // or title.
  inputs.actions()[3]->trigger();
  EXPECT_EQ(picked, "cam");
}

TEST_F(MenusTest, TbarPositions) {
  // The handle's travel leaves 12 pixels free at either end. A width of 124 leaves 100, so x = 62
  // gives (62 - 12) / 100 = 0.5.
  EXPECT_DOUBLE_EQ(TBar::positionAt(12, 124), 0.0);
  EXPECT_DOUBLE_EQ(TBar::positionAt(112, 124), 1.0);
  EXPECT_DOUBLE_EQ(TBar::positionAt(62, 124), 0.5);
  EXPECT_DOUBLE_EQ(TBar::positionAt(500, 124), 1.0);
  // 25 pixels or narrower divide by 1.
  EXPECT_DOUBLE_EQ(TBar::positionAt(12.5, 20), 0.5);
  // Here 25 - 24 leaves exactly 1. The width of 20 above would leave -4 and is raised to 1, so
  // both give 0.5 / 1.
  EXPECT_DOUBLE_EQ(TBar::positionAt(12.5, 25), 0.5);

  TBar bar(nullptr);
  bar.resize(124, 30);
  QSignalSpy moved(&bar, &TBar::moved);
  QTest::mousePress(&bar, Qt::RightButton, {}, QPoint(2, 15));
  ASSERT_EQ(moved.count(), 1);
  EXPECT_DOUBLE_EQ(moved.at(0).at(0).toDouble(), 0.0);
  QMouseEvent move(QEvent::MouseMove, QPointF(200, 15), QPointF(200, 15), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&bar, &move);
  QCoreApplication::sendEvent(&bar, &move);
  EXPECT_EQ(moved.count(), 3);  // beyond the end: 1 on every move
  EXPECT_DOUBLE_EQ(moved.at(2).at(0).toDouble(), 1.0);
  QTest::mouseRelease(&bar, Qt::RightButton, {}, QPoint(62, 15));
  EXPECT_EQ(moved.count(), 3);  // releasing emits nothing
  // The release came at x = 62, which would read as 0.5; the value stays where the last move put
  // it.
  EXPECT_DOUBLE_EQ(bar.value, 1.0);
  EXPECT_FALSE(bar.dragging);
}

}  // namespace brv
