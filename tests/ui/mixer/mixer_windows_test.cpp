/*
 * Tests the audio engine info window and the bus manager, from the text lines of the first to the
 * rebuild rules of the second. Windows are opened through the same functions and registry that the
 * application uses and then found by title or through BusManagerWindow::current(). Clicks are
 * checked through the fixture's calls list, which records the functions they run. The fixture
 * closes open dialogs after each test and deletes them, because a window left over would be found
 * by the next one.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "mixer_support.h"
#include "top_windows.h"
#include "ui/kit/button.h"
#include "ui/mixer/bus_manager.h"
#include "ui/mixer/engine_info.h"
#include "ui/mixer/mixer_module.h"

namespace brv {

namespace {

class MixerWindowsTest : public test::MixerFixture {
 protected:
  void TearDown() override {
    // QPointer guards against a window that goes away while another is being closed: it reads as
    // null, and qobject_cast of null is null.
    for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
      if (qobject_cast<QDialog*>(w)) w->close();
    // A closed dialog is deleted through a posted event. Delivering it here destroys the windows
    // before the base fixture goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::MixerFixture::TearDown();
  }
};

// Hidden windows are passed over, so a closed one that still awaits deletion is not returned. The
// result is null if nothing matches.
QDialog* openDialogTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return qobject_cast<QDialog*>(w);
  return nullptr;
}

}  // namespace

TEST(EngineInfoLines, HeaderMixerAndDevicesInByteOrder) {
  AudioEngine::Stats stats;
  stats.blocks = 1234;
  stats.late = 2;
  // The name is padded to 14 characters, then come a space, the block count right-aligned in 12, a
  // space and the underruns. "Mixer" plus 9 spaces makes 14, and 8 spaces plus "1234" makes 12.
  EXPECT_EQ(engineInfoLines(stats),
            QStringList({"Name" + QString(17, ' ') + "Blocks Underruns",
                         "Mixer" + QString(9, ' ') + " " + QString(8, ' ') + "1234 2"}));
  stats.devices = {{"master", 3}, {"headphones", 0}, {"B", 7}};
  const QStringList lines = engineInfoLines(stats);
  ASSERT_EQ(lines.size(), 5);
  // A device has no block count, so that column is 12 blanks. Capital B sorts before the
  // lower-case names in byte order.
  EXPECT_EQ(lines[2], "B" + QString(13, ' ') + " " + QString(12, ' ') + " 7");
  EXPECT_TRUE(lines[3].startsWith("headphones "));
  EXPECT_TRUE(lines[4].startsWith("master "));
  // The master on the headphones' device, which only the headphones open.
  stats.devices = {{"headphones", 4}};
  EXPECT_EQ(engineInfoLines(stats).size(), 3);
  const QStringList shared = engineInfoLines(stats, true);
  ASSERT_EQ(shared.size(), 4);
  // The shared master has no count of its own and repeats the headphones' 4.
  EXPECT_EQ(shared[3], "master" + QString(8, ' ') + " " + QString(12, ' ') +
                           " 4 (shares the headphones device)");
}

TEST_F(MixerWindowsTest, EngineInfoWindowShowsStoppedWithoutARunningMixer) {
  openAudioEngineInfo(Engine::get());
  QDialog* window = openDialogTitled("Audio Engine");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->findChild<QLabel*>("engineStatus")->text(), "Stopped");
  // A stopped engine still gives the header and the Mixer line, with no devices below them.
  EXPECT_EQ(window->findChild<QListWidget*>("engineTable")->count(), 2);
  openAudioEngineInfo(Engine::get());
  int open = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    open += w->isVisible() && w->windowTitle() == "Audio Engine";
  EXPECT_EQ(open, 2) << "each call opens another window";
}

TEST_F(MixerWindowsTest, BusManagerListsFiltersAndCounts) {
  setBusDevices("B");
  addSoundInput("k1", "Cam", "Camera").category = 1;
  addSoundInput("k2", "Feed", "Stream");
  addSoundInput("k3", "Silent", "Video").hasAudio = false;
  ModuleContext context{Store::get(), Engine::get(), Engine::get().sourceTypes()};
  mixer::init(context);
  ASSERT_TRUE(DialogRegistry::open("audioBusManager"));
  BusManagerWindow* window = BusManagerWindow::current();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Audio Bus Manager");
  EXPECT_EQ(window->countLabel()->text(), "2 audio inputs");
  EXPECT_NE(window->cell("k1", 'M'), nullptr);
  EXPECT_NE(window->cell("k1", 'B'), nullptr);
  EXPECT_EQ(window->cell("k1", 'A'), nullptr) << "no column for a bus without a device";
  EXPECT_EQ(window->cell("k3", 'M'), nullptr);
  // The one box filters by kind of input and by category colour: this entry matches k2's type,
  // while "Red" matches k1's category 1.
  window->filterBox()->setCurrentText("Stream / SRT");
  EXPECT_EQ(window->countLabel()->text(), "1 audio input");
  EXPECT_NE(window->cell("k2", 'M'), nullptr);
  window->filterBox()->setCurrentText("Red");
  EXPECT_EQ(window->countLabel()->text(), "1 audio input");
  EXPECT_NE(window->cell("k1", 'M'), nullptr);
  window->filterBox()->setCurrentText("Audio Input");
  EXPECT_EQ(window->countLabel()->text(), "0 audio inputs");

  // A second open raises the same window and keeps its filter.
  UiCatalog::openAudioBusManager()();
  EXPECT_EQ(BusManagerWindow::current(), window);
  EXPECT_EQ(window->filterBox()->currentText(), "Audio Input");
  mixer::shutdown();
}

TEST_F(MixerWindowsTest, BusManagerRebuildsOnRenamesNotOnRouting) {
  setBusDevices("B");
  addSoundInput("k1", "Cam");
  openAudioBusManager(Engine::get());
  BusManagerWindow* window = BusManagerWindow::current();
  ASSERT_NE(window, nullptr);
  // The counter is compared with this starting value, so it does not matter how many builds
  // opening the window took.
  const int rebuilds = window->rebuilds();
  Btn* b = window->cell("k1", 'B');
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->isOn());
  b->click();
  EXPECT_EQ(calls, std::vector<std::string>{"AudioBus k1 B"});
  test::processPending();
  EXPECT_EQ(window->rebuilds(), rebuilds);
  // The same button object shows that routing updated the cell in place.
  EXPECT_EQ(window->cell("k1", 'B'), b);
  EXPECT_TRUE(b->isOn());
  Store::get().updateInput("k1", [](InputState& in) { in.title = "Camera 1"; }, true);
  test::processPending();
  EXPECT_EQ(window->rebuilds(), rebuilds + 1);
  test::processPending();  // new widgets of a shown window show on the next turn
  bool shown = false;
  for (QLabel* l : window->findChildren<QLabel*>())
    shown |= l->isVisibleTo(window) && l->text() == "1 Camera 1";
  EXPECT_TRUE(shown);
}

}  // namespace brv
