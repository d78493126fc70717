#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <map>

#include "cards_support.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "test_support.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/input_card.h"
#include "ui/cards/input_card_list.h"
#include "ui/cards/mix_chooser.h"
#include "ui/kit/button.h"
#include "ui/monitors/monitor_view.h"
#include "ui/monitors/output_size.h"

namespace brv {

namespace {

using ListTest = test::CardsFixture;

// Counts the paint events of each card of a list, its parts included.
class CardPaints : public QObject {
 public:
  explicit CardPaints(const InputCardList& list) : list_(list) { qApp->installEventFilter(this); }
  ~CardPaints() override { qApp->removeEventFilter(this); }
  int of(const std::string& key) const {
    const auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
  }
  int total() const {
    int n = 0;
    for (const auto& [key, count] : counts_) n += count;
    return n;
  }
  void clear() { counts_.clear(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType())
      for (InputCard* card : list_.cards())
        if (card == watched || card->isAncestorOf(static_cast<QWidget*>(watched))) {
          ++counts_[card->key()];
          break;
        }
    return false;
  }

 private:
  const InputCardList& list_;
  std::map<std::string, int> counts_;
};

// The thumbnails paint with QPainter while it lives: the offscreen platform
// has no OpenGL.
struct RasterViews {
  RasterViews() { setMonitorViewsRasterForTesting(true); }
  ~RasterViews() { setMonitorViewsRasterForTesting(std::nullopt); }
};

// Hands every view a copy of another grey on each read and counts the
// copies read for each input and the views that let theirs go.
class ViewCopies : public Compositor {
 public:
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  bool capture(const std::string&, const ViewKind& view, int width, int height, CaptureFormat,
               Bytes& bytes, int*) override {
    // Each read a picture other than the one before, as of a running input.
    const int reads = ++read[view.key];
    bytes.assign(std::size_t(width) * height * 4, static_cast<std::uint8_t>(reads));
    return true;
  }
  void releaseCapture(const std::string&) override { ++released; }
  std::map<std::string, int> read;
  int released = 0;
};

std::vector<std::string> keysOf(const InputCardList& list) {
  std::vector<std::string> out;
  for (const InputCard* c : list.cards()) out.push_back(c->key());
  return out;
}

}  // namespace

// Rows of 182 px cards 4 px apart under a 4 px border: where not all fit,
// the row nearest the scroll position comes to the top and only the rows
// that fit whole show; a list lower than a row shows each row's buttons.
TEST(WholeRows, TheNearestRowAtTheTopAndOnlyWholeRowsBelow) {
  const std::vector<int> tops = {4, 190, 376}, heights = {182, 182, 182};
  struct Case {
    int available, wanted;
    WholeRowView expected;
  };
  const Case cases[] = {
      {287, 0, {0, 190}},      // one row fits whole: the second stays blank
      {287, 100, {186, 190}},  // nearer the second row's position than the first's
      {287, 90, {0, 190}},    {287, 999, {372, 190}},  // the last row, blank below it
      {400, 0, {0, 376}},                              // two rows of three
      {400, 186, {186, 376}},                          // the last two, which end the list
      {566, 40, {0, 566}},                             // everything fits: no blank, no scroll
      // A row taller than the list shows its lower part, where the cards'
      // buttons are, and its border below; the scroll goes row by row.
      {150, 0, {40, 150}},
      {150, 170, {226, 150}},
      {150, 999, {412, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.available) + " " + std::to_string(c.wanted));
    const WholeRowView view = wholeRowView(tops, heights, 4, c.available, c.wanted);
    EXPECT_EQ(view.scroll, c.expected.scroll);
    EXPECT_EQ(view.height, c.expected.height);
    // The list can still scroll to the row it shows at the top.
    EXPECT_GE(std::max(0, tops.back() + heights.back() + 4 - view.height), view.scroll);
  }
  EXPECT_EQ(wholeRowView({}, {}, 4, 300, 50), (WholeRowView{0, 300}));
}

// A list that fits one row of cards and a part of the next shows the one
// row whole and nothing of the next; the wheel brings the next row up
// whole, a notch a row. (Collapsed cards: a narrow list, two to a row.)
TEST_F(ListTest, OnlyWholeCardsShowAndTheWheelMovesARow) {
  addInputs(7);
  for (int i = 1; i <= 7; ++i) Store::get().input("k" + std::to_string(i))->collapsed = true;
  InputCardList list(Engine::get(), nullptr);
  list.resize(62, 287);
  list.show();
  test::processPending();
  ASSERT_EQ(list.cards().size(), 7u);
  const int cardHeight = list.cards()[0]->height();
  ASSERT_GT(cardHeight, 287 / 2);
  ASSERT_LT(cardHeight, 287);
  const auto shownCards = [&] {
    std::vector<std::string> whole;
    for (InputCard* card : list.cards()) {
      const QRect at(card->mapTo(list.viewport(), QPoint()), card->size());
      if (!at.intersects(list.viewport()->rect())) continue;
      EXPECT_TRUE(list.viewport()->rect().contains(at)) << card->key() << " is cut off";
      whole.push_back(card->key());
    }
    return whole;
  };
  EXPECT_EQ(shownCards(), (std::vector<std::string>{"k1", "k2"}));
  for (const auto& expected :
       std::vector<std::vector<std::string>>{{"k3", "k4"}, {"k5", "k6"}, {"k7"}, {"k7"}}) {
    QWheelEvent down(QPointF(20, 20), list.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &down);
    test::processPending();
    EXPECT_EQ(shownCards(), expected) << "scrolled to " << list.verticalScrollBar()->value();
  }
  // A drag of the scroll bar lands on a row too.
  list.verticalScrollBar()->setValue(cardHeight + 4 + 30);
  test::processPending();
  EXPECT_EQ(shownCards(), (std::vector<std::string>{"k3", "k4"}));
}

// A list lower than a card shortens the cards' pictures so that each card
// shows whole, its title bar and its buttons, and the wheel still moves a
// row a notch; taller again, the pictures are whole again. Lower than a
// card with a quarter of its picture, a row shows its lower part, the
// buttons and the stripe under them.
TEST_F(ListTest, ALowListShortensThePicturesAndShowsEachCardWhole) {
  RasterViews raster;
  addInputs(3);
  InputCardList list(Engine::get(), nullptr);
  list.resize(230, 600);
  list.show();
  test::processPending();
  ASSERT_EQ(list.cards().size(), 3u);
  const int fullHeight = list.cards()[0]->height();
  const int fullPicture = list.cards()[0]->thumbnail->height();
  list.resize(230, 140);
  test::processPending();
  ASSERT_LT(140, fullHeight + 8);
  const auto shown = [&](const char* part) {
    std::vector<std::string> keys;
    for (InputCard* card : list.cards()) {
      QWidget* w = std::string(part) == "card" ? card : card->findChild<QWidget*>(part);
      const QRect at(w->mapTo(list.viewport(), QPoint()), w->size());
      if (list.viewport()->rect().contains(at)) keys.push_back(card->key());
    }
    return keys;
  };
  EXPECT_EQ(shown("card"), (std::vector<std::string>{"k1"}));
  EXPECT_LT(list.cards()[0]->thumbnail->height(), fullPicture);
  for (const char* expected : {"k2", "k3", "k3"}) {
    QWheelEvent down(QPointF(20, 20), list.mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &down);
    test::processPending();
    EXPECT_EQ(shown("card"), (std::vector<std::string>{expected}))
        << "scrolled to " << list.verticalScrollBar()->value();
  }
  list.resize(230, 600);
  test::processPending();
  for (InputCard* card : list.cards()) EXPECT_EQ(card->thumbnail->height(), fullPicture);

  list.resize(230, 60);
  test::processPending();
  EXPECT_EQ(list.cards()[0]->thumbnail->height(), fullPicture / 4);
  EXPECT_EQ(shown("stripe"), (std::vector<std::string>{"k1"}));
}

TEST_F(ListTest, CardsAreReusedByIdentity) {
  addInputs(3);
  InputCardList list(Engine::get(), nullptr);
  ASSERT_EQ(list.cards().size(), 3u);
  const std::vector<InputCard*> before = list.cards();

  // A change that keeps the signature builds nothing.
  Store::get().input("k2")->audio.volume = 50;
  list.rebuild();
  EXPECT_EQ(list.cards(), before);

  // Collapsing one input rebuilds only its card.
  Store::get().input("k2")->collapsed = true;
  list.rebuild();
  EXPECT_EQ(list.cards()[0], before[0]);
  EXPECT_NE(list.cards()[1], before[1]);
  EXPECT_TRUE(list.cards()[1]->isCollapsed());
  EXPECT_EQ(list.cards()[2], before[2]);

  // The input size (or basic mode) rebuilds all.
  const std::vector<InputCard*> collapsed = list.cards();
  Store::get().settings.display.inputSize = "160x90";
  list.rebuild();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(list.cards()[i], collapsed[i]);
}

// A show opened over another hands the cards of the inputs that went to
// new inputs of the same build (a full card without a Mix panel): each then
// shows its new input's number, title, tally and picture and acts on it,
// its PTZ pad and the extra widget of the input that went are gone, and a
// collapsed strip or a Mix card is built new.
TEST_F(ListTest, CardsOfInputsThatWentShowTheNewInputs) {
  addInputs(3);
  addTypedInput("mx", "Mix", "Mix A").mix = MixState{};
  Store::get().input("k3")->collapsed = true;
  Store::get().input("k1")->ptz = PtzState{};
  Store::get().input("k1")->ptz->deviceType = "VISCA";
  InputCardList::afterCard() = [](const std::string& key, QWidget* parent) -> QWidget* {
    return key == "k1" || key == "n2" ? new QWidget(parent) : nullptr;
  };
  InputCardList list(Engine::get(), nullptr);
  const std::vector<InputCard*> before = list.cards();
  ASSERT_EQ(before.size(), 4u);
  before[0]->togglePtzPanel();
  ASSERT_NE(before[0]->ptzPanel, nullptr);
  const QPointer<QWidget> goneExtra = list.extras()[0];
  ASSERT_FALSE(goneExtra.isNull());

  Store::get().production.inputs.clear();
  addTypedInput("n1", "Colour", "Stage");
  addTypedInput("n2", "Image", "Logo");
  addTypedInput("n3", "Colour", "Wide");
  addTypedInput("nm", "Mix", "Mix B").mix = MixState{};
  addTypedInput("n5", "Colour", "Folded").collapsed = true;
  Store::get().production.active = "n2";
  Store::get().production.preview = "n1";
  list.rebuild();
  InputCardList::afterCard() = {};
  test::processPending();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"n1", "n2", "n3", "nm", "n5"}));
  const std::vector<InputCard*> after = list.cards();
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  for (std::size_t i = 2; i < after.size(); ++i)
    EXPECT_EQ(std::count(before.begin(), before.end(), after[i]), 0) << i;
  struct Shown {
    std::size_t card;
    QString number, title, state;
  };
  for (const Shown& want : {Shown{0, "1", "Stage", "preview"}, Shown{1, "2", "Logo", "output"},
                            Shown{2, "3", "Wide", ""}}) {
    const InputCard& card = *after[want.card];
    EXPECT_EQ(card.numberLabel->text(), want.number) << want.card;
    EXPECT_EQ(card.titleLabel->text(), want.title) << want.card;
    EXPECT_EQ(card.titleBar->toolTip(), want.title) << want.card;
    EXPECT_EQ(card.state(), want.state) << want.card;
    EXPECT_EQ(card.thumbnail->kind().key, card.key()) << want.card;
  }
  EXPECT_EQ(after[0]->ptzPanel, nullptr);
  EXPECT_FALSE(after[0]->ptzButton->isVisibleTo(after[0]));
  EXPECT_TRUE(after[4]->isCollapsed());
  EXPECT_NE(after[3]->mixPanel, nullptr);
  EXPECT_TRUE(goneExtra.isNull());
  EXPECT_EQ(list.extras()[0], nullptr);
  EXPECT_NE(list.extras()[1], nullptr);

  // The handed-over card's buttons act on its new input.
  after[0]->cutButton->click();
  EXPECT_EQ(Store::get().production.active.value_or(""), "n1");
  after[1]->overlayButtons[1]->click();
  EXPECT_EQ(Store::get().production.overlays[1].input.value_or(""), "n2");
}

// Controllers change the production many times a frame: a change that
// alters nothing a card shows (a volume, a solo, the frame loop's values)
// repaints no card, thumbnails included; a tally change repaints the cards
// whose tally changed, and a collapsed strip its new title.
TEST_F(ListTest, OnlyCardsWhoseLookChangedRepaint) {
  addInputs(4);
  Store::get().input("k4")->collapsed = true;
  Store::get().production.preview = "k2";
  const RasterViews raster;
  InputCardList list(Engine::get(), nullptr);
  list.resize(900, 400);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) test::processPending();
  };
  settle();
  CardPaints paints(list);
  for (int i = 0; i < 20; ++i) {
    Store::get().updateInput(
        "k2", [i](InputState& in) { in.audio.volume = i; }, false);
    Store::get().update(
        [](ProductionState& p) {
          for (InputState& in : p.inputs) in.audio.solo = !in.audio.solo;
        },
        false);
    Store::get().publishRunTime();
    settle();
  }
  EXPECT_EQ(paints.total(), 0);

  Store::get().update([](ProductionState& p) { p.preview = "k3"; }, false);
  settle();
  EXPECT_GT(paints.of("k2"), 0);
  EXPECT_GT(paints.of("k3"), 0);
  EXPECT_EQ(paints.of("k1"), 0);
  EXPECT_EQ(paints.of("k4"), 0);

  paints.clear();
  Store::get().updateInput(
      "k4", [](InputState& in) { in.title = "Stage left"; }, false);
  settle();
  EXPECT_GT(paints.of("k4"), 0);
  EXPECT_EQ(paints.of("k1") + paints.of("k2") + paints.of("k3"), 0);
  EXPECT_EQ(list.cards()[3]->toolTip(), "Stage left");
}

// On the frames only the cards in sight paint and read their thumbnail's
// copy: a card scrolled out of the list asks for neither and lets its copy
// go, and is painted and reads it again once it is scrolled back.
TEST_F(ListTest, CardsOutOfSightPaintNothingOnTheFrames) {
  addInputs(12);
  const RasterViews raster;
  ViewCopies copies;
  setMonitorCompositor(&copies);
  struct Uninstall {
    ~Uninstall() { setMonitorCompositor(nullptr); }
  } uninstall;
  InputCardList list(Engine::get(), nullptr);
  list.resize(460, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  const auto frames = [] {
    for (int i = 0; i < 6; ++i) {
      Q_EMIT Engine::get().frameRendered();
      test::processPending();
    }
  };
  const auto inSight = [&] {
    std::vector<std::string> keys;
    for (InputCard* card : list.cards())
      if (QRect(card->mapTo(list.viewport(), QPoint()), card->size())
              .intersects(list.viewport()->rect()))
        keys.push_back(card->key());
    return keys;
  };
  frames();
  const std::vector<std::string> first = inSight();
  ASSERT_FALSE(first.empty());
  ASSERT_LT(first.size(), 12u);
  const auto checkOnlyInSight = [&](const std::vector<std::string>& shown) {
    CardPaints paints(list);
    copies.read.clear();
    frames();
    for (InputCard* card : list.cards()) {
      const bool seen = std::count(shown.begin(), shown.end(), card->key()) > 0;
      EXPECT_EQ(paints.of(card->key()) > 0, seen) << card->key();
      EXPECT_EQ(copies.read[card->key()] > 0, seen) << card->key();
    }
  };
  checkOnlyInSight(first);

  list.verticalScrollBar()->setValue(list.cards()[first.size()]->y());
  test::processPending();
  const std::vector<std::string> second = inSight();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(std::count(second.begin(), second.end(), first.front()), 0);
  const int releasedBefore = copies.released;
  checkOnlyInSight(second);
  EXPECT_GE(copies.released - releasedBefore, int(first.size()));

  list.verticalScrollBar()->setValue(0);
  test::processPending();
  checkOnlyInSight(first);
}

// A change of one input's fields refreshes its card and the Mix cards,
// whose choosers list every input; the other cards wait for a change that
// may concern them all.
TEST_F(ListTest, AChangeOfOneInputRefreshesItsCardAndTheMixCards) {
  addInputs(2);
  addTypedInput("mx", "Mix", "Mix A").mix = MixState{};
  InputCardList list(Engine::get(), nullptr);
  ASSERT_EQ(list.cards().size(), 3u);
  const auto shownTitle = [&](std::size_t i) {
    return list.cards()[i]->titleBar->toolTip().toStdString();
  };
  auto* chooser = list.cards()[2]->mixPanel->findChild<QComboBox*>("mixPreview");
  test::processPending();

  Store::get().input("k1")->title = "Unannounced";
  Store::get().updateInput(
      "k2", [](InputState& in) { in.title = "Camera B"; }, false);
  test::processPending();
  EXPECT_EQ(shownTitle(1), "Camera B");
  EXPECT_EQ(chooser->itemText(2), "2 Camera B");
  EXPECT_EQ(shownTitle(0), "Input 1");

  Store::get().publishRunTime();
  test::processPending();
  EXPECT_EQ(shownTitle(0), "Unannounced");
}

TEST_F(ListTest, FilterAndSearch) {
  addTypedInput("a", "Colour", "Camera 1").category = 3;
  addTypedInput("b", "Colour", "Webcam");
  addTypedInput("c", "Colour", "Cmera");
  InputCardList list(Engine::get(), nullptr);
  Store::get().production.ui.categoryFilter = 3;
  list.rebuild();
  EXPECT_EQ(keysOf(list), std::vector<std::string>{"a"});
  Store::get().production.ui.categoryFilter = 0;
  Store::get().production.ui.search = "CAM";
  list.rebuild();
  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"a", "b"}));
  Store::get().production.ui.search.clear();
  list.rebuild();
  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"a", "b", "c"}));
}

// Many new inputs get their cards a few a turn, the first of the list
// first, and within a few turns every one in order; cards already made are
// kept as the rest come, and the hook's widget follows each.
TEST_F(ListTest, ManyNewInputsGetTheirCardsAFewATurnTheFirstFirst) {
  constexpr int kMany = 2 * InputCardList::kCardsMadeATurn + 3;
  addInputs(kMany);
  std::vector<std::string> all;
  for (const InputState& in : Store::get().production.inputs) all.push_back(in.key);
  InputCardList::afterCard() = [](const std::string&, QWidget* parent) -> QWidget* {
    return new QWidget(parent);
  };
  const auto unhooked = qScopeGuard([] { InputCardList::afterCard() = {}; });
  InputCardList list(Engine::get(), nullptr);
  EXPECT_EQ(keysOf(list),
            std::vector<std::string>(all.begin(), all.begin() + InputCardList::kCardsMadeATurn));
  const InputCard* first = list.cards().front();
  ASSERT_TRUE(test::waitFor([&] { return list.cards().size() == all.size(); }));
  EXPECT_EQ(keysOf(list), all);
  EXPECT_EQ(list.cards().front(), first);
  EXPECT_EQ(list.extras().size(), all.size());
  EXPECT_EQ(std::count(list.extras().begin(), list.extras().end(), nullptr), 0);
}

TEST_F(ListTest, AfterCardHookAndWidths) {
  addInputs(2);
  InputCardList::afterCard() = [](const std::string& key, QWidget* parent) -> QWidget* {
    return key == "k1" ? new QWidget(parent) : nullptr;
  };
  InputCardList list(Engine::get(), nullptr);
  InputCardList::afterCard() = {};
  ASSERT_EQ(list.extras().size(), 2u);
  EXPECT_NE(list.extras()[0], nullptr);
  EXPECT_EQ(list.extras()[1], nullptr);
  EXPECT_EQ(cardWidth("x100"), 208);
  EXPECT_EQ(cardWidth("160x90"), 160);
  EXPECT_EQ(cardWidth("99999999999999x1"), 999999);
}

TEST_F(ListTest, MixPanelNeverListsItself) {
  addInputs(2);
  InputState& mix = addTypedInput("mx", "Mix", "Mix A");
  mix.mix = MixState{};
  mix.mix->preview = "gone";
  mix.mix->active = "k2";
  InputCard card(Engine::get(), "mx", 208, nullptr);
  ASSERT_NE(card.mixPanel, nullptr);
  auto* preview = card.mixPanel->findChild<QComboBox*>("mixPreview");
  auto* active = card.mixPanel->findChild<QComboBox*>("mixActive");
  ASSERT_EQ(preview->count(), 4);  // None, the two inputs, the stored key
  EXPECT_EQ(preview->itemText(0), "None");
  for (int i = 0; i < preview->count(); ++i) EXPECT_NE(preview->itemData(i).toString(), "mx");
  // A removed input shows as stored, marked.
  EXPECT_EQ(preview->currentText(), "gone (no such input)");
  EXPECT_EQ(preview->currentData().toString(), "gone");
  EXPECT_EQ(active->currentText(), "2 Input 2");

  // Retitling one rebuilds the list; a virtual copy of a Mix has no panel.
  Store::get().input("k1")->title = "Renamed";
  card.refresh();
  EXPECT_EQ(preview->itemText(1), "1 Renamed");
  InputState& copy = addTypedInput("vm", "Mix", "Virtual - Mix A");
  copy.virtualOf = "mx";
  EXPECT_EQ(InputCard(Engine::get(), "vm", 208, nullptr).mixPanel, nullptr);
  Store::get().input("mx")->mix->controls = false;
  card.refresh();
  EXPECT_FALSE(card.mixPanel->isVisibleTo(&card));
}

}  // namespace brv
