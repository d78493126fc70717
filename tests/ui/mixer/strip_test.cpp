/*
 * Works the controls of input, bus and master strips and checks three results: the named functions
 * they run, the state left in the global Store, and what the strips then show. The calls list
 * holds each function run with its arguments, and the functions really change the Store. A strip
 * takes over a change made behind its back when refresh() is called, so the tests change the Store
 * first and then build or refresh the strip. The bus menu blocks while open, so its answers are
 * queued beforehand.
 */
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QtTest/QTest>

#include "../ui_kit_support.h"
#include "engine/engine.h"
#include "mixer_support.h"
#include "ui/kit/button.h"
#include "ui/kit/meters.h"
#include "ui/mixer/mixer_prefs.h"
#include "ui/mixer/strip.h"

namespace brv {

namespace {

class StripTest : public test::MixerFixture {
 protected:
  // Builds a strip without a parent, owned by the caller. The key is an input's key, a bus letter
  // or "M" for the master.
  std::unique_ptr<Strip> make(Strip::Kind kind, const std::string& key, double scale = 1.0) {
    return std::make_unique<Strip>(Engine::get(), kind, key, StripMetrics{scale}, nullptr);
  }
};

// The button texts from left to right. Index 0 is the Master button, so the first bus stands at
// index 1.
QStringList busLetters(const Strip& strip) {
  QStringList out;
  for (const Btn* b : strip.buses()) out << b->text();
  return out;
}

}  // namespace

TEST_F(StripTest, GesturesRunTheirNamedFunctions) {
  setBusDevices("A");
  addSoundInput("k1", "One");
  auto input = make(Strip::InputStrip, "k1");
  auto master = make(Strip::MasterStrip, "M");
  auto bus = make(Strip::BusStrip, "A");
  // Emitting the signal skips the mouse geometry, so the exact value reaches the function; real
  // dragging has its own test below.
  Q_EMIT input->fader()->valueChanged(80);
  Q_EMIT input->balance()->valueChanged(0.5);
  input->audioBtn()->click();
  input->autoBtn()->click();
  Q_EMIT input->soloBtn()->rightClicked();
  input->buses()[1]->click();
  Q_EMIT master->fader()->valueChanged(72.5);
  master->audioBtn()->click();
  master->phonesBtn()->click();
  Q_EMIT master->phonesKnob()->valueChanged(40);
  Q_EMIT bus->fader()->valueChanged(50);
  bus->audioBtn()->click();
  bus->soloBtn()->click();
  bus->masterSendBtn()->click();
  // The whole list is compared in order, so an extra or doubled call fails too. Volumes carry one
  // decimal, the balance two.
  const std::vector<std::string> expected = {
      "SetVolume k1 80.0",  "SetBalance k1 0.50",  "Audio k1",
      "AudioAuto k1",       "Solo k1",             "AudioBus k1 A",
      "SetMasterVolume 72.5", "MasterAudio",       "HeadphonesAudio",
      "SetHeadphonesVolume 40.0", "SetBusAVolume 50.0", "BusXAudio A",
      "BusXSolo A",         "BusXSendToMaster A"};
  EXPECT_EQ(calls, expected);
  // The refresh shows what the functions stored.
  input->refresh();
  EXPECT_DOUBLE_EQ(input->fader()->value, 80);
  EXPECT_TRUE(input->buses()[1]->isOn());
}

TEST_F(StripTest, ExclusiveSoloAgainstRightClickSolo) {
  // addSoundInput returns a reference to the stored input, so this sets the solo in the Store.
  addSoundInput("k1", "One").audio.solo = true;
  addSoundInput("k2", "Two");
  Store::get().production.audio.buses[1].solo = true;
  Store::get().production.audio.master.solo = true;
  auto two = make(Strip::InputStrip, "k2");
  // A right click adds this input to the solos and leaves those of k1 and bus B alone.
  Q_EMIT two->soloBtn()->rightClicked();
  EXPECT_TRUE(Store::get().input("k1")->audio.solo);
  EXPECT_TRUE(Store::get().input("k2")->audio.solo);
  EXPECT_TRUE(Store::get().production.audio.buses[1].solo);
  // Puts k2 back to off, so the left click below has to switch it on and not off.
  Store::get().input("k2")->audio.solo = false;
  const auto revision = Store::get().editRevision();
  two->soloBtn()->click();
  EXPECT_FALSE(Store::get().input("k1")->audio.solo);
  EXPECT_TRUE(Store::get().input("k2")->audio.solo);
  EXPECT_FALSE(Store::get().production.audio.buses[1].solo);
  EXPECT_TRUE(Store::get().production.audio.master.solo) << "the Master's solo is not touched";
  // The exclusive solo must count as an edit, so the revision has to rise.
  EXPECT_GT(Store::get().editRevision(), revision);
  // A second click on the input that is already soloed switches it off.
  two->soloBtn()->click();
  EXPECT_FALSE(Store::get().input("k2")->audio.solo);
}

TEST_F(StripTest, BusButtonSets) {
  // One row of the table: the state to set up and the buttons and layout expected from it. A bus
  // with a device gets a button. A routed bus without one, such as E, gets it only when all
  // buttons are shown. Four device buses shown in full need two rows, three don't.
  struct Case {
    const char* devices;
    bool showAll;
    const char* routed;  // extra routing of the input
    QStringList letters;
    bool twoRows;
  };
  const Case cases[] = {
      {"A", false, "", {"M", "A"}, false},
      {"", false, "", {"M"}, false},
      {"AB", false, "E", {"M", "A", "B"}, false},
      {"A", true, "E", {"M", "A", "E"}, false},
      {"ABCD", true, "", {"M", "A", "B", "C", "D"}, true},
      {"ABCD", true, "FG", {"M", "A", "B", "C", "D", "F", "G"}, true},
      {"ABC", true, "", {"M", "A", "B", "C"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.devices) + (c.showAll ? " all " : " std ") + c.routed);
    // The Store is shared by all the cases, so the previous input and its routing have to go
    // first.
    Store::get().production.inputs.clear();
    setBusDevices(c.devices, c.showAll);
    InputState& in = addSoundInput("k1", "One");
    for (const char* r = c.routed; *r; ++r) {
      if (*r == 'E') in.audio.buses.E = true;
      if (*r == 'F') in.audio.buses.F = true;
      if (*r == 'G') in.audio.buses.G = true;
    }
    auto strip = make(Strip::InputStrip, "k1");
    EXPECT_EQ(busLetters(*strip), c.letters);
    EXPECT_EQ(useTwoBusRows(), c.twoRows);
    EXPECT_EQ(strip->busRow()->height(), c.twoRows ? 30 : 20);
    if (c.twoRows) {
      auto* grid = qobject_cast<QGridLayout*>(strip->busRow()->layout());
      ASSERT_NE(grid, nullptr);
      int row = 0, column = 0, span = 0;
      // Button 4 is D in both cases with two rows. It opens the second row, so the first holds M,
      // A, B and C. Both spans go into one variable because neither is looked at.
      grid->getItemPosition(grid->indexOf(strip->buses()[4]), &row, &column, &span, &span);
      EXPECT_EQ(std::make_pair(row, column), std::make_pair(1, 0));
      EXPECT_EQ(strip->buses()[4]->size(), QSize(20, 14));
    }
    // Without devices there is just the Master button, and index 1 would be past the end.
    if (strip->buses().size() < 2) continue;
    const QString tipA = strip->buses()[1]->toolTip();
    EXPECT_EQ(tipA, c.showAll ? QString("Bus A") : QString("Bus A. Right-click for buses C-G"));
    EXPECT_EQ(strip->buses()[0]->toolTip(), "Master");
  }
}

TEST_F(StripTest, BusMenuListsRoutedBusesAndIgnoresAGoneInput) {
  setBusDevices("AC");
  Store::get().production.audio.buses[2].name = "Drums";
  // Routed to E, which has no device, so the menu must list E as well and show it checked.
  addSoundInput("k1", "One").audio.buses.E = true;
  auto strip = make(Strip::InputStrip, "k1");
  QStringList texts;
  // The handler runs while the menu is open. It notes the entries, a star marking a checked one,
  // and then chooses, which lets busMenu return.
  test::ModalAnswers answers({[&](QWidget& modal) {
    auto* menu = qobject_cast<QMenu*>(&modal);
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text() + (a->isChecked() ? "*" : "");
    chooseMenuPath(*menu, "Bus C (Drums)");
  }});
  strip->busMenu(strip->buses()[1]);
  EXPECT_EQ(texts, QStringList({"Bus C (Drums)", "Bus E*", "Show all Bus Buttons"}));
  EXPECT_EQ(calls, std::vector<std::string>{"AudioBus k1 C"});

  // The input goes while the menu is open: the choice does nothing.
  calls.clear();
  // The input is removed after the menu was built but before the choice, so the strip must look
  // its input up again when the menu returns.
  test::ModalAnswers gone({[&](QWidget& modal) {
    Store::get().production.inputs.clear();
    chooseMenuPath(*qobject_cast<QMenu*>(&modal), "Bus E");
  }});
  strip->busMenu(strip->buses()[1]);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(gone.count(), 1);
  // With the input already gone no menu may open at all, so the count of answers stays at 1.
  strip->busMenu(strip->buses()[1]);
  EXPECT_EQ(gone.count(), 1) << "no menu for a gone input";
}

TEST_F(StripTest, FaderDraggedPastItsEndsClamps) {
  addSoundInput("k1", "One");
  auto strip = make(Strip::InputStrip, "k1");
  strip->setAttribute(Qt::WA_DontShowOnScreen);
  // Showing the strip runs its layout; the fader's width and height used below come from that.
  strip->show();
  VFader* fader = strip->fader();
  const int x = fader->width() / 2;
  const int top = 6;  // the handle at 100
  // Pressed on the handle, then moved 400 px past either end. The volume must stop at 0 and 100,
  // and the last call must carry the last position.
  QTest::mousePress(fader, Qt::LeftButton, {}, QPoint(x, top + 2));
  QTest::mouseMove(fader, QPoint(x, fader->height() + 400));
  QTest::mouseMove(fader, QPoint(x, -400));
  QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(x, -400));
  // Asserted, since back() on an empty list is undefined.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetVolume k1 0.0"), calls.end());
  EXPECT_EQ(calls.back(), "SetVolume k1 100.0");
  EXPECT_DOUBLE_EQ(Store::get().input("k1")->audio.volume, 100);
}

TEST_F(StripTest, TitlesTooltipsAndColours) {
  setBusDevices("A");
  // A reference into the Store: later changes through it reach the strip at its next refresh.
  BusState& a = Store::get().production.audio.buses[0];
  a.name = "Music";
  auto bus = make(Strip::BusStrip, "A");
  EXPECT_EQ(bus->title(), "A Music");
  EXPECT_EQ(bus->busColour(), "#006400");
  a.colour = "#336699";
  bus->refresh();
  EXPECT_TRUE(bus->titleText()->styleSheet().contains("background:#336699;"));
  // The tooltip rounds the delay to whole milliseconds, 12.6 to 13; a delay of 0 leaves the line
  // out.
  Store::get().production.audio.master.delayMs = 12.6;
  auto master = make(Strip::MasterStrip, "M");
  EXPECT_EQ(master->titleText()->toolTip(),
            "Master\nDelay 13 ms (Audio Settings ▸ General)\nRight-click to collapse");
  Store::get().production.audio.master.delayMs = 0;
  master->refresh();
  EXPECT_EQ(master->titleText()->toolTip(), "Master\nRight-click to collapse");
  addSoundInput("k1", "One").audio.soloPfl = true;
  auto input = make(Strip::InputStrip, "k1");
  EXPECT_EQ(input->soloBtn()->toolTip(),
            "Solo (PFL): listen in the headphones. Right-click to solo several inputs");
  // The target string tells the kinds apart: an input gives its bare key, a bus "bus:" and its
  // letter, the master a fixed word.
  EXPECT_EQ(input->settingsTarget(), "k1");
  EXPECT_EQ(bus->settingsTarget(), "bus:A");
  EXPECT_EQ(master->settingsTarget(), "master");
  // A right press below the header does nothing; on the header it collapses.
  QMouseEvent below(QEvent::MouseButtonPress, QPointF(50, 100), QPointF(50, 100),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(input.get(), &below);
  EXPECT_FALSE(Store::get().input("k1")->audio.stripCollapsed);
  QMouseEvent onHeader(QEvent::MouseButtonPress, QPointF(50, 5), QPointF(50, 5), Qt::RightButton,
                       Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(input.get(), &onHeader);
  EXPECT_TRUE(Store::get().input("k1")->audio.stripCollapsed);
  // Built anew from the Store, which now says collapsed, and so comes out as the narrow strip.
  auto collapsed = make(Strip::InputStrip, "k1");
  EXPECT_EQ(collapsed->size(), QSize(16, 168));
  EXPECT_EQ(collapsed->toolTip(), "One\nRight-click to restore");
  // The same press that did nothing on the full strip restores the collapsed one, which has no
  // header to aim at. Its x of 50 lies outside the 16 px width, but sendEvent delivers it
  // regardless.
  QCoreApplication::sendEvent(collapsed.get(), &below);
  EXPECT_FALSE(Store::get().input("k1")->audio.stripCollapsed);
}

}  // namespace brv
