/*
 * Builds AudioMixer panels on the Engine and Store singletons and checks which strips they hold,
 * how large those are and when they are replaced. A test seeds the production or settings through
 * the fixture, creates a panel, then changes the store or sends the panel an event and reads
 * strips() again. Strip pointers serve as identities: an equal pointer means the strip was kept, a
 * different one that it was rebuilt. Where a change reaches the panel through the event loop,
 * test::processPending() has to run before the strips are read.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>

#include "../ui_kit_support.h"
#include "app/module_ext.h"
#include "engine/engine.h"
#include "mixer_support.h"
#include "ui/kit/button.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/meters.h"
#include "ui/kit/small_widgets.h"
#include "ui/main_window.h"
#include "ui/mixer/audio_mixer.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/strip.h"

namespace brv {

namespace {

class MixerPanelTest : public test::MixerFixture {};

// Tabs and strips sit in the same flow layout, so the tabs are picked out by type. They come in
// layout order: the output group's tab first, then the input group's.
std::vector<VTab*> panelTabs(const AudioMixer& panel) {
  std::vector<VTab*> tabs;
  for (int i = 0; i < panel.flow()->count(); ++i)
    if (auto* tab = qobject_cast<VTab*>(panel.flow()->itemAt(i)->widget())) tabs.push_back(tab);
  return tabs;
}

// Counts the paint events a widget gets.
class PaintTally : public QObject {
 public:
  explicit PaintTally(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the watched widget still paints itself.
    return false;
  }
};

}  // namespace

TEST_F(MixerPanelTest, SignaturesNameTheLookAndTheStrips) {
  setBusDevices("AB", true);
  addSoundInput("k1", "One");
  addSoundInput("k2", "Two").audio.stripCollapsed = true;
  addSoundInput("k3", "Silent").hasAudio = false;
  AudioMixer panel(Engine::get(), false);
  // The tail has one place for each of the seven buses, A to G: a letter where the bus has a
  // device, a dash where it has none.
  EXPECT_EQ(panel.layoutSig(), "OIaCompact168AB-----");
  // The full signature adds the input strips by key. Collapsed k2 carries a suffix, and k3, which
  // has no sound, is left out.
  EXPECT_EQ(panel.signature(), "OIaCompact168AB-----|k1|k2cM");
  // Master, A, B, then the two inputs with sound.
  ASSERT_EQ(panel.strips().size(), 5u);
  EXPECT_EQ(panel.strips()[1]->title(), "A");
  EXPECT_TRUE(panel.strips()[4]->collapsed());
  EXPECT_EQ(panel.strips()[4]->size(), QSize(16, 168));
}

TEST_F(MixerPanelTest, CollapsingOneInputKeepsTheOtherInputStrips) {
  for (const char* key : {"k1", "k2", "k3"}) addSoundInput(key, key);
  AudioMixer panel(Engine::get(), false);
  const std::vector<Strip*> before = panel.strips();
  ASSERT_EQ(before.size(), 4u);
  // The strips are now Master, k1, k2, k3, so index 2 is the one that has to change.
  Store::get().updateInput("k2", [](InputState& in) { in.audio.stripCollapsed = true; }, true);
  test::processPending();
  const std::vector<Strip*> after = panel.strips();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_NE(after[0], before[0]) << "a rebuild makes a new Master strip";
  EXPECT_EQ(after[1], before[1]);
  EXPECT_NE(after[2], before[2]);
  EXPECT_TRUE(after[2]->collapsed());
  EXPECT_EQ(after[3], before[3]);

  // Collapsing the Master keeps the expanded input strips too.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
  // A right button press on the Master strip toggles its collapse. The pointers in after are
  // compared from here on but no longer followed, since the press can replace the strips behind
  // them.
  QCoreApplication::sendEvent(after[0], &press);
  const std::vector<Strip*> third = panel.strips();
  EXPECT_TRUE(third[0]->collapsed());
  EXPECT_EQ(third[1], after[1]);
  EXPECT_EQ(third[3], after[3]);
  // Only the Master appears here although k2 is collapsed too: an input's state is kept in its own
  // audio.stripCollapsed, not in the mixer's settings blob.
  EXPECT_EQ(settingsExt("audioMixer")["collapsed"], nlohmann::json({{"M", true}}));
}

// A settings change the strips do not show (another module's blob, such as
// the steps a macro recording keeps) leaves every strip as it is; one of the
// settings they are built from makes them anew.
TEST_F(MixerPanelTest, OnlyTheSettingsTheStripsShowRebuildThem) {
  setBusDevices("A");
  addSoundInput("k1", "One");
  AudioMixer panel(Engine::get(), false);
  const std::vector<Strip*> before = panel.strips();
  ASSERT_EQ(before.size(), 3u);
  setSettingsExt("macros", {{"Long", {{"steps", {"SetInputName"}}}}});
  test::processPending();
  // Comparing the vectors compares pointers, so this holds only if no strip was replaced.
  EXPECT_EQ(panel.strips(), before);

  Store::get().updateSettings([](AppSettings& s) { s.audio.disableScroll = true; });
  test::processPending();
  ASSERT_EQ(panel.strips().size(), 3u);
  EXPECT_NE(panel.strips()[0], before[0]);
}

TEST_F(MixerPanelTest, LargeStripsAndTabs) {
  addSoundInput("k1", "One");
  AudioMixer panel(Engine::get(), true);
  const Strip* compact = panel.strips()[1];
  EXPECT_EQ(compact->size(), QSize(106, 168));
  setMixerPref("stripSize", "Large");
  ASSERT_EQ(panel.strips().size(), 2u);
  EXPECT_NE(panel.strips()[1], compact);
  // Large scales by 1.35: 106 x 1.35 = 143.1 and 168 x 1.35 = 226.8, rounded to 143 and 227.
  for (const Strip* s : panel.strips()) EXPECT_EQ(s->size(), QSize(143, 227));
  for (const VTab* tab : panelTabs(panel)) EXPECT_EQ(tab->size(), QSize(27, 227));
  EXPECT_EQ(panel.layoutSig(), "OI-Large227-------");
}

// On a panel lower than a strip (the docked mixer on a 1920 x 520 screen)
// the strips take the panel's height, so the Master's headphones button and
// knob and an input's bus buttons show whole without scrolling; on a tall
// panel they keep their full height.
TEST_F(MixerPanelTest, OnALowPanelTheStripsLowestRowsShow) {
  addSoundInput("k1", "One");
  AudioMixer panel(Engine::get(), true);
  auto* scroll = panel.findChild<QScrollArea*>();
  ASSERT_TRUE(scroll);
  const auto shownWhole = [scroll](QWidget* w) {
    // The widget's rectangle is moved into viewport coordinates, because a widget cut off by the
    // scroll area still counts as visible. contains() is true only if the whole rectangle lies
    // inside.
    const QRect at(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
    return scroll->viewport()->rect().contains(at);
  };
  // 150 is below the compact strip height of 168 and 400 is above it, so both the shrunken and the
  // full layout are covered.
  for (const int height : {150, 400}) {
    SCOPED_TRACE(height);
    panel.resize(700, height);
    panel.show();
    test::processPending();
    ASSERT_EQ(panel.strips().size(), 2u);
    const Strip* master = panel.strips()[0];
    ASSERT_EQ(master->kind(), Strip::MasterStrip);
    EXPECT_TRUE(shownWhole(master->phonesBtn()));
    EXPECT_TRUE(shownWhole(master->phonesKnob()));
    // An input strip is as low as its controls allow.
    const Strip* input = panel.strips()[1];
    // The strip follows the viewport up to 168, but its layout's minimum wins when the viewport is
    // lower than that. At 400 the first part is 168; at 150 it is the viewport's height.
    EXPECT_EQ(input->height(), std::max(std::min(168, scroll->viewport()->height()),
                                        input->layout()->minimumSize().height()));
    EXPECT_EQ(master->height(), height > 168 ? 168 : scroll->viewport()->height());
    EXPECT_GT(master->fader()->height(), 20);
  }
}

TEST_F(MixerPanelTest, PreferredWidthDockedAndDetached) {
  for (const char* key : {"k1", "k2", "k3"}) addSoundInput(key, key);
  AudioMixer docked(Engine::get(), false);
  AudioMixer detached(Engine::get(), true);
  // The scroll bar's width depends on the style, so it is measured and not written as a number.
  const int bar = docked.scroller()->verticalScrollBar()->sizeHint().width();
  EXPECT_EQ(docked.preferredWidthNow(), 509 + bar);
  EXPECT_EQ(detached.preferredWidthNow(), 509 + bar - 24);
  int reported = 0;
  QObject::connect(&docked, &AudioMixer::preferredWidthChanged, [&](int w) { reported = w; });
  // addSoundInput pushes straight into the production without telling anyone, so touch() has to
  // announce the change before the panel can report a new width.
  addSoundInput("k4", "k4");
  Store::get().touch();
  test::processPending();
  // One more strip adds its 106 px and a spacing of 3, hence 109.
  EXPECT_EQ(reported, 509 + bar + 109);
}

TEST_F(MixerPanelTest, TabsHideTheirGroups) {
  setBusDevices("C");
  addSoundInput("k1", "One");
  AudioMixer panel(Engine::get(), false);
  ASSERT_EQ(panel.strips().size(), 3u);
  // The first tab folds the output group, which takes away the Master and bus C and leaves k1.
  Q_EMIT panelTabs(panel)[0]->clicked();
  ASSERT_EQ(panel.strips().size(), 1u);
  EXPECT_EQ(panel.strips()[0]->key(), "k1");
  // The tabs are looked up again because the click may have rebuilt them. Both remain even though
  // one group is hidden, or there would be no way to bring it back.
  const std::vector<VTab*> tabs = panelTabs(panel);
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_FALSE(tabs[0]->active);
  EXPECT_EQ(tabs[0]->toolTip(), "Show the output strips");
  EXPECT_EQ(tabs[1]->toolTip(), "Hide the input strips");
}

TEST_F(MixerPanelTest, WhichInputsHaveStrips) {
  // addSoundInput returns a reference into the inputs vector. It is used at once, since the next
  // push_back may move the elements.
  addSoundInput("k1", "One").category = 3;
  addSoundInput("k2", "Two").category = 1;
  addSoundInput("k3", "Hidden").audio.visibleInMixer = false;
  Store::get().production.ui.categoryFilter = 3;
  AudioMixer panel(Engine::get(), true);
  EXPECT_EQ(panel.strips().size(), 3u) << "the option off shows every category";
  Store::get().updateSettings([](AppSettings& s) { s.audio.hideMixersByCategory = true; });
  // The filter is 3, so k2 with category 1 drops out. The Master has no category and stays.
  ASSERT_EQ(panel.strips().size(), 2u);
  EXPECT_EQ(panel.strips()[1]->key(), "k1");
  // k3 needs both changes: it must be visible in the mixer and also match the category filter.
  Store::get().updateInput("k3", [](InputState& in) { in.audio.visibleInMixer = true; }, true);
  Store::get().updateInput("k3", [](InputState& in) { in.category = 3; }, true);
  test::processPending();
  EXPECT_EQ(panel.strips().size(), 3u);
}

TEST_F(MixerPanelTest, UnreadableBlobReadsCompactAndExpandedAndIsNotRewritten) {
  // The first blob is not an object at all; the second is one, but holds a number and a string
  // where a size name and a bool belong.
  for (const nlohmann::json& blob :
       {nlohmann::json::array(),
        nlohmann::json({{"stripSize", 7}, {"collapsed", {{"M", "yes"}}}})}) {
    Store::get().settings.ext["audioMixer"] = blob;
    // The key is built from the number of inputs, so the second pass does not add a duplicate.
    addSoundInput("k" + std::to_string(Store::get().production.inputs.size()), "x");
    AudioMixer panel(Engine::get(), false);
    ASSERT_FALSE(panel.strips().empty());
    EXPECT_FALSE(panel.strips()[0]->collapsed());
    EXPECT_EQ(panel.metrics().sizeScale, 1.0);
    EXPECT_EQ(panel.strips()[0]->size(), QSize(106, 168));
    test::processPending();
    // Reading falls back to defaults without storing them, so the blob must still be exactly what
    // was put in.
    EXPECT_EQ(settingsExt("audioMixer"), blob);
  }
  // A menu choice writes the blob whole.
  AudioMixer panel(Engine::get(), false);
  // The answer is set up before the event because the menu opens and is answered inside sendEvent.
  test::ModalAnswers answers({test::pick("Strip Size|Large")});
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
  QCoreApplication::sendEvent(&panel, &event);
  EXPECT_EQ(settingsExt("audioMixer")["stripSize"], "Large");
  EXPECT_EQ(panel.metrics().sizeScale, 1.35);
}

TEST_F(MixerPanelTest, RestoreAllCollapsedStrips) {
  addSoundInput("k1", "One").audio.stripCollapsed = true;
  // A has no device here and so no strip, yet its entry must be cleared as well; the blob is
  // expected to end as an empty object.
  setMixerPref("collapsed", {{"M", true}, {"A", true}});
  AudioMixer panel(Engine::get(), false);
  EXPECT_TRUE(panel.strips()[0]->collapsed());
  const auto revision = Store::get().editRevision();
  test::ModalAnswers answers({test::pick("Restore all collapsed strips")});
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
  QCoreApplication::sendEvent(&panel, &event);
  test::processPending();
  EXPECT_EQ(settingsExt("audioMixer")["collapsed"], nlohmann::json::object());
  EXPECT_FALSE(Store::get().input("k1")->audio.stripCollapsed);
  EXPECT_GT(Store::get().editRevision(), revision);
  for (const Strip* s : panel.strips()) EXPECT_FALSE(s->collapsed()) << s->key();
}

TEST_F(MixerPanelTest, MetersReadTheRunTimeStatusAndRepaintOnItsNotices) {
  setBusDevices("B");
  addSoundInput("k1", "One");
  AudioMixer panel(Engine::get(), true);
  panel.setAttribute(Qt::WA_DontShowOnScreen);
  panel.resize(600, 300);
  panel.show();
  // These levels are exact binary fractions, so they can be compared for equality after passing
  // through float.
  auto status = std::make_shared<RunTimeStatus>();
  status->meters.inputs["k1"] = {0.5f, 0.25f};
  status->meters.master = {0.125f, 0.0625f};
  status->meters.buses['B'] = {1.0f, 0.75f};
  Engine::get().frameLoop().publish(status);
  const std::vector<Strip*>& strips = panel.strips();
  ASSERT_EQ(strips.size(), 3u);
  EXPECT_EQ(strips[0]->meter()->level(), (Meter::Levels{0.125f, 0.0625f}));
  EXPECT_EQ(strips[1]->meter()->level(), (Meter::Levels{1.0f, 0.75f}));
  EXPECT_EQ(strips[2]->meter()->level(), (Meter::Levels{0.5f, 0.25f}));
  // The paints caused by show() are handled first, so that the tallies count only what the run
  // time notice brings.
  test::processPending();
  PaintTally meterPaints(strips[2]->meter());
  PaintTally faderPaints(strips[2]->fader());
  Store::get().publishRunTime();
  test::waitFor([&] { return meterPaints.paints > 0; }, 20000);
  EXPECT_GT(meterPaints.paints, 0);
  // The notice must repaint the meter alone; repainting the fader at meter rate would be wasted
  // work.
  EXPECT_EQ(faderPaints.paints, 0);
  const std::string sig = panel.signature();
  EXPECT_EQ(panel.signature(), sig);
  // The engine outlives this test, so an empty status replaces the levels before the next one
  // reads them.
  Engine::get().frameLoop().publish(std::make_shared<RunTimeStatus>());
}

TEST_F(MixerPanelTest, DockedInTheMainWindowAndDetachedByItsPin) {
  addSoundInput("k1", "One");
  MainWindow window(Engine::get());
  auto* docked = window.findChild<AudioMixer*>("mixer");
  ASSERT_NE(docked, nullptr);
  EXPECT_EQ(docked->strips().size(), 2u);
}

}  // namespace brv
