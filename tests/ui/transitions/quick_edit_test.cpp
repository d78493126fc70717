/*
 * Checks the quick controls in an input's thumbnail menu: text boxes for titles and scoreboards,
 * and submenus that pick a network or capture source. Each menu is built from an input in the
 * shared Store and never shown, so the tests emit the widgets' signals by hand. What a box sends
 * is read from the fixture's recorded `calls`. The text helpers behind these controls are checked
 * directly, with tables of input and expected result.
 */
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "../cards/cards_support.h"
#include "app/registries/input_menu_registry.h"
#include "app/registries/menu_sources.h"
#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "test_support.h"
#include "ui/cards/input_card.h"
#include "ui/transitions/quick_edit.h"
#include "ui/transitions/quick_edit_text.h"
#include "ui/transitions/source_pickers.h"

namespace brv {

namespace {

// Runs both init functions before each test, because they supply the menu entries that menuOf()
// collects.
class QuickEditTest : public test::CardsFixture {
 protected:
  void SetUp() override {
    CardsFixture::SetUp();
    ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
    quickedit::init(context);
    sourcemenu::init(context);
  }
  void TearDown() override {
    // These lists and hooks are global and SetUp registers again for the next test, so anything
    // left here would carry over into it.
    InputMenuRegistry::list().clear();
    UiCatalog::addOutputSourceItems() = {};  // would fill other tests' output menus
    MenuSources::ndiSources() = {};
    MenuSources::captureTargets() = {};
    CardsFixture::TearDown();
  }
  // The thumbnail menu of an input, built without running it.
  std::unique_ptr<QMenu> menuOf(const std::string& key) {
    auto menu = std::make_unique<QMenu>();
    // The card is gone when this returns while the menu lives on, so the entries that tests use
    // afterwards must work without it.
    InputCard card(Engine::get(), key, 208, nullptr);
    card.fillThumbMenu(*menu);
    return menu;
  }
};

TitleField field(const std::string& name, const std::string& type) {
  TitleField f;
  f.name = name;
  f.type = type;
  // Starts non-empty, so that clearing a box counts as a change.
  f.value = "v";
  return f;
}

}  // namespace

TEST_F(QuickEditTest, ClockEntries) {
  struct Case {
    const char* typed;
    const char* sent;
  };
  // A text that is no time sends nothing ("" below): the clock keeps its
  // time rather than going to 0.
  const Case cases[] = {{"1:30", "01:30"},
                        {"90", "01:30"},
                        {"75.6", "01:16"},
                        {"1:", ""},
                        {"1:2:3", "62:03"},
                        {"125:00", "125:00"},
                        {"abc", ""},
                        {"-20", ""},
                        {"5abc", ""},
                        {"1,5", "00:02"},
                        {" 2:00 ", "02:00"},
                        {"1e999", ""},
                        {"99999999999999999999999999999", ""},
                        {"876000:00:00", "52560000:00"}};
  for (const Case& c : cases) {
    // The parser returns seconds while clockText() takes milliseconds, hence the factor of 1000.
    // The optional keeps "no time" apart from a valid zero.
    const std::optional<double> seconds = parseClockEntry(c.typed);
    EXPECT_EQ(seconds ? clockText(*seconds * 1000).toStdString() : "", c.sent) << c.typed;
  }
  EXPECT_EQ(clockText(-5), "00:00");
  // Rounding has to come before the split into minutes and seconds, or 59.5 seconds would read
  // 00:60.
  EXPECT_EQ(clockText(59500), "01:00");
}

TEST_F(QuickEditTest, BoundBoxCommitsOncePerChange) {
  QString stored = "old";
  std::vector<QString> set;
  QWidget parent;
  // The setter only records and leaves `stored` at "old". A box that compared its text with the
  // getter alone would therefore send "new" again on each later signal.
  QLineEdit* box = quickLineEdit(
      &parent, [&] { return stored; }, [&](const QString& t) { set.push_back(t); }, 100);
  EXPECT_EQ(box->text(), "old");
  box->setText("new");
  Q_EMIT box->returnPressed();
  Q_EMIT box->editingFinished();  // Return fires both
  Q_EMIT box->editingFinished();  // leaving the box afterwards
  EXPECT_EQ(set, std::vector<QString>{"new"});
  // A store change reaches an unfocused box.
  stored = "from store";
  Store::get().touch();
  // The box is checked only after pending events have run, so a refresh that was queued has
  // arrived.
  test::processPending();
  EXPECT_EQ(box->text(), "from store");
  // Text that came from the store is not an edit, so leaving the box must not send it back.
  Q_EMIT box->editingFinished();
  EXPECT_EQ(set.size(), 1u);
}

TEST_F(QuickEditTest, TitleRowsAtMostTenAndFullNames) {
  InputState& title = addTypedInput("t", "Title", "Lower third");
  title.gt = TitleState{};
  title.gt->fields.push_back(field("Logo.Source", "Image"));
  // With Headline this makes 13 text fields, of which ten get a box. The image field in front
  // takes no row, so the first label is Line0, without its ".Text" ending.
  for (int i = 0; i < 12; ++i) title.gt->fields.push_back(field("Line" + std::to_string(i) + ".Text", "Text"));
  title.gt->fields.push_back(field("Headline", "Text"));
  auto menu = menuOf("t");
  const auto boxes = menu->findChildren<QLineEdit*>("quickText");
  ASSERT_EQ(boxes.size(), 10);
  QLabel* first = menu->findChildren<QLabel*>().value(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "Line0");
  // The panel, a separator, then the title's own items.
  EXPECT_EQ(texts(*menu)[1], "-");
  EXPECT_EQ(texts(*menu)[2], "Title Editor");
  boxes[0]->setText("changed");
  Q_EMIT boxes[0]->returnPressed();
  // An emptied box still sends its call, just without a value, so a title line can be cleared.
  boxes[1]->setText("");
  Q_EMIT boxes[1]->returnPressed();
  EXPECT_EQ(calls, (std::vector<std::string>{"SetText changed", "SetText"}));

  // A title without text fields adds neither a panel nor a separator.
  InputState& image = addTypedInput("i", "Title", "Picture");
  image.gt = TitleState{};
  image.gt->fields.push_back(field("Logo.Source", "Image"));
  EXPECT_EQ(texts(*menuOf("i"))[0], "Title Editor");
}

TEST_F(QuickEditTest, ScoreboardNamesLoseTheirCommas) {
  addTypedInput("s", "Scoreboard", "Score");
  auto menu = menuOf("s");
  auto* home = menu->findChild<QLineEdit*>("homeName");
  ASSERT_NE(home, nullptr);
  EXPECT_NE(menu->findChild<QLineEdit*>("clock"), nullptr);
  EXPECT_EQ(menu->findChild<QLineEdit*>("clock")->text(), "00:00");  // no scoreboard yet
  // The comma is replaced by a space and not removed. With the space already after it, two spaces
  // arrive in the recorded call.
  home->setText("Reds, FC");
  Q_EMIT home->returnPressed();
  auto* clock = menu->findChild<QLineEdit*>("clock");
  clock->setText("1:30");
  Q_EMIT clock->returnPressed();
  // Return is followed by editingFinished, as in a real line edit, and the time must still be sent
  // only once.
  Q_EMIT clock->editingFinished();
  EXPECT_EQ(calls, (std::vector<std::string>{"ScoreboardSetHomeName Reds  FC",
                                             "ScoreboardClockSet 01:30"}));
  clock->setText("abc");
  Q_EMIT clock->returnPressed();
  EXPECT_EQ(calls.size(), 2u) << "no time, no call";
}

TEST_F(QuickEditTest, PickerRows) {
  const QString seventy(70, 'a');
  struct Case {
    QString name, text;
  };
  // Ampersands are doubled because Qt would otherwise take them as shortcut markers. The limit of
  // 70 applies after the doubling: 69 letters and one "&" make 71 characters, so the row is cut to
  // 67 plus an ellipsis.
  const Case cases[] = {
      {"R&D", "R&&D"},
      {seventy, seventy},
      {seventy + "b", QString(67, 'a') + QChar(0x2026)},
      {QString(69, 'a') + "&", QString(67, 'a') + QChar(0x2026)},
  };
  for (const Case& c : cases) EXPECT_EQ(pickerRowText(c.name), c.text) << c.name.toStdString();

  InputState in;
  in.type = "NDI";
  struct TitleCase {
    const char* title;
    const char* want;
  };
  // A title that is empty, equals the old source's name or equals the input's type follows the new
  // source. Any other title was chosen by the user and stays.
  const TitleCase titles[] = {{"", "New"}, {"Old", "New"}, {"NDI", "New"}, {"Stage left", "Stage left"}};
  for (const TitleCase& t : titles) {
    in.title = t.title;
    EXPECT_EQ(replacementTitle(in, "Old", "New"), t.want) << t.title;
  }
}

TEST_F(QuickEditTest, NetworkAndCaptureSubmenus) {
  InputState& ndi = addTypedInput("n", "NDI", "Gone cam");
  ndi.source.deviceLabel = "Gone cam";
  // Given out of order and in mixed case, to show that the rows are sorted without regard to case.
  MenuSources::ndiSources() = [] { return std::vector<std::string>{"b", "A"}; };
  auto menu = menuOf("n");
  QMenu* sub = menu->actions()[0]->menu();
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->title(), "NDI Source");
  // Nothing opens the submenu here, so the signal that asks for its rows is emitted by hand.
  Q_EMIT sub->aboutToShow();
  EXPECT_EQ(texts(*sub), (std::vector<std::string>{"A", "b", "*Gone cam (not on the network now)"}));
  // The input's current source keeps a row while it is absent, but choosing that row must leave
  // the stored label alone.
  sub->actions()[2]->trigger();  // does nothing
  EXPECT_EQ(Store::get().input("n")->source.deviceLabel.value_or(""), "Gone cam");

  addTypedInput("o", "OMT", "OMT");
  auto omt = menuOf("o");
  QMenu* omtSub = omt->actions()[0]->menu();
  Q_EMIT omtSub->aboutToShow();
  EXPECT_EQ(texts(*omtSub),
            std::vector<std::string>{"[No OMT sources were found on the network]"});

  addTypedInput("d", "Desktop", "Screen");
  MenuSources::captureTargets() = [](std::string* error) {
    *error = std::string(120, 'e');
    return std::vector<CaptureTarget>{};
  };
  auto desktop = menuOf("d");
  QMenu* capture = desktop->actions()[0]->menu();
  Q_EMIT capture->aboutToShow();
  EXPECT_EQ(texts(*capture), (std::vector<std::string>{"[Nothing to capture was found]", "-",
                                                       "[" + std::string(90, 'e') + "]"}));
}

}  // namespace brv
