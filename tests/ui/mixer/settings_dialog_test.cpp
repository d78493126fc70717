/*
 * Drives the audio settings windows, which openAudioSettings opens for a string key: "master",
 * "bus:" plus a letter, or an input's key. The tests find controls by type and object name, change
 * them and then read the Store, or the fixture's calls list where a control runs a named function.
 * Menus and dialogs block the click that opens them, so their answers are placed in a
 * test::ModalAnswers beforehand. The last tests cover the matrix cells' size and the meter block,
 * which is checked by its pixels.
 */
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>

#include "../ui_kit_support.h"
#include "app/registries/plugin_host.h"
#include "audio/engine/mixer.h"
#include "engine/engine.h"
#include "mixer_support.h"
#include "top_windows.h"
#include "ui/kit/button.h"
#include "ui/kit/meters.h"
#include "ui/kit/window.h"
#include "ui/mixer/settings/audio_settings.h"
#include "ui/mixer/settings/compressor_editor.h"
#include "ui/mixer/settings/eq_editor.h"
#include "ui/mixer/settings/eq_graph.h"
#include "ui/mixer/settings/param_knob.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"

namespace brv {

namespace {

class AudioSettingsTest : public test::MixerFixture {
 protected:
  void TearDown() override {
    for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
      if (qobject_cast<QDialog*>(w)) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A test may install host functions that capture its local variables by reference. They are
    // dropped here, before another test could call them after those locals are gone.
    PluginHostApi::get() = PluginHostApi();
    test::MixerFixture::TearDown();
  }

  template <typename T>
  static T* child(QWidget* window, const char* name) {
    return window->findChild<T*>(name);
  }
};

// Finds a button that has no object name by its tooltip. Callers use the result directly, so a
// changed tooltip text breaks them.
Btn* buttonWithTip(QWidget* window, const QString& tip) {
  for (Btn* b : window->findChildren<Btn*>())
    if (b->toolTip() == tip) return b;
  return nullptr;
}

}  // namespace

TEST_F(AudioSettingsTest, OneWindowPerKeyAndTitles) {
  // Starts without effect entries, so that the check below shows whether opening a window created
  // one.
  Store::get().production.audio.fx.clear();
  openAudioSettings(Engine::get(), "bus:B");
  TabbedWindow* bus = audioSettingsWindow("bus:B");
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->windowTitle(), "Audio Settings - Bus B");
  openAudioSettings(Engine::get(), "bus:B");
  EXPECT_EQ(audioSettingsWindow("bus:B"), bus);
  EXPECT_TRUE(Store::get().production.audio.fx.empty()) << "reading writes no effect entry";
  QStringList tabs;
  for (QPushButton* b : bus->tabButtons()) tabs << b->text().trimmed();
  EXPECT_EQ(tabs, QStringList({"General", "Plugins", "EQ", "Compressor", "Noise Gate"}));

  // The name is trimmed and titles the window.
  auto* name = bus->findChild<QLineEdit*>("busName");
  ASSERT_NE(name, nullptr);
  name->setText("  Drums  ");
  // setText does not emit editingFinished, which the window waits for before it stores the name,
  // so the test emits it.
  Q_EMIT name->editingFinished();
  // The buses are stored from A at index 0, so B is index 1.
  EXPECT_EQ(Store::get().production.audio.buses[1].name, "Drums");
  EXPECT_EQ(bus->windowTitle(), "Audio Settings - Bus B (Drums)");
  name->setText("");
  Q_EMIT name->editingFinished();
  EXPECT_EQ(bus->windowTitle(), "Audio Settings - Bus B");

  // A key that names no target opens no window.
  openAudioSettings(Engine::get(), "nothing");
  EXPECT_EQ(audioSettingsWindow("nothing"), nullptr);
  addSoundInput("k1", "Mic").type = "SRT";
  openAudioSettings(Engine::get(), "k1");
  TabbedWindow* input = audioSettingsWindow("k1");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->windowTitle(), "Audio Settings - Mic");
  bus->close();
  // The window stays registered under its key until it is destroyed, so the posted deletion is
  // delivered before the lookup.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(audioSettingsWindow("bus:B"), nullptr);
}

TEST_F(AudioSettingsTest, GainSliderAndMasterEqWriteTheirTarget) {
  addSoundInput("k1", "Mic");
  openAudioSettings(Engine::get(), "master");
  TabbedWindow* master = audioSettingsWindow("master");
  ASSERT_NE(master, nullptr);
  auto* gain = master->findChild<QDoubleSpinBox*>("gainDb");
  ASSERT_NE(gain, nullptr);
  QSlider* slider = nullptr;
  // The gain slider is recognised by its maximum. It counts half decibels: 3 gives 1.5 dB, so 48
  // stands for 24 dB.
  for (QSlider* s : master->findChildren<QSlider*>())
    if (s->maximum() == 48) slider = s;
  ASSERT_NE(slider, nullptr);
  slider->setValue(3);
  EXPECT_DOUBLE_EQ(gain->value(), 1.5);
  EXPECT_DOUBLE_EQ(Store::get().production.audio.fx["master"].gainDb, 1.5);
  gain->setValue(7.3);
  // 7.3 dB is 14.6 half steps, and the slider takes the nearest whole one, 15.
  EXPECT_EQ(slider->value(), 15);
  EXPECT_TRUE(master->findChild<QDoubleSpinBox*>("busDelay")->toolTip().startsWith(
      "Delays everything the Master sends out: its audio output, recordings, streams and other "
      "outputs that take it. Its meters"));

  auto* eq = master->findChild<EqEditor*>();
  ASSERT_NE(eq, nullptr);
  // A copy, not a reference, so it can show that the Master's EQ left the input's own settings
  // alone.
  const StripSettings before = Store::get().input("k1")->audio;
  eq->enableBox->setChecked(true);
  EXPECT_TRUE(Store::get().production.audio.fx["master"].eq.enabled);
  EXPECT_FALSE(Store::get().production.audio.fx[busEffectsKey('A')].eq.enabled);
  EXPECT_EQ(Store::get().input("k1")->audio, before);
}

TEST_F(AudioSettingsTest, EnterInAValueBoxStoresThatBoxOnly) {
  openAudioSettings(Engine::get(), "master");
  TabbedWindow* master = audioSettingsWindow("master");
  ASSERT_NE(master, nullptr);
  auto* gain = master->findChild<QDoubleSpinBox*>("gainDb");
  auto* delay = master->findChild<QDoubleSpinBox*>("busDelay");
  ASSERT_TRUE(gain && delay);
  gain->setValue(3);
  // Real key events are needed here: Return in a dialog can also press a default button, which
  // setValue would never show. Selecting the old text first makes the typed text replace it.
  const auto typeAndEnter = [](QDoubleSpinBox* box, const char* text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
  };
  typeAndEnter(delay, "50");
  EXPECT_DOUBLE_EQ(Store::get().production.audio.master.delayMs, 50);
  // The gain of 3 set earlier must survive Enter in the delay box.
  EXPECT_DOUBLE_EQ(Store::get().production.audio.fx["master"].gainDb, 3) << "Enter pressed a Reset";
  typeAndEnter(gain, "9");
  EXPECT_DOUBLE_EQ(Store::get().production.audio.fx["master"].gainDb, 9);
  // Enter must not have closed the window either.
  EXPECT_TRUE(master->isVisible());
}

TEST_F(AudioSettingsTest, ARemovedInputsDialogWritesNothing) {
  addSoundInput("k1", "Mic");
  openAudioSettings(Engine::get(), "k1");
  TabbedWindow* window = audioSettingsWindow("k1");
  ASSERT_NE(window, nullptr);
  auto* compressor = window->findChild<CompressorEditor*>();
  ASSERT_NE(compressor, nullptr);
  compressor->enableBox->setChecked(true);
  EXPECT_TRUE(Store::get().input("k1")->audio.compressor.enabled);
  // Clearing the vector directly sends no notice, so the window stays open with editors whose
  // input no longer exists.
  Store::get().production.inputs.clear();
  // Snapshots of the effects and the edit revision, taken after the removal, so that a write by
  // the three edits below would show.
  const ProductionState before = Store::get().production;
  const auto revision = Store::get().editRevision();
  compressor->enableBox->setChecked(false);
  Q_EMIT compressor->thresholdKnob->valueChanged(-20);
  window->findChild<QDoubleSpinBox*>("gainDb")->setValue(3);
  EXPECT_EQ(Store::get().production.audio.fx, before.audio.fx);
  // count() looks the key up without inserting it, whereas operator[] on a map would create the
  // entry being tested for.
  EXPECT_EQ(Store::get().production.audio.fx.count("k1"), 0u);
  EXPECT_EQ(Store::get().editRevision(), revision);
}

TEST_F(AudioSettingsTest, PluginsTabWithAndWithoutAHost) {
  addSoundInput("k1", "Mic");
  openAudioSettings(Engine::get(), "k1");
  TabbedWindow* window = audioSettingsWindow("k1");
  ASSERT_NE(window, nullptr);
  // Without a host: "No VST3 plugins found", OK disabled, the chain empty.
  QStringList seen;
  // This runs while click() below is still blocked in the dialog. It must end by pressing a
  // button, or the click would not return.
  test::ModalAnswers none({[&](QWidget& modal) {
    auto* choice = modal.findChild<QComboBox*>("pluginChoice");
    seen << choice->itemText(0);
    for (QPushButton* b : modal.findChildren<QPushButton*>())
      if (b->text() == "OK") seen << (b->isEnabled() ? "OK on" : "OK off");
    test::press("Cancel")(modal);
  }});
  buttonWithTip(window, "Add Plugin")->click();
  EXPECT_EQ(seen, QStringList({"No VST3 plugins found", "OK off"}));
  EXPECT_TRUE(Store::get().input("k1")->audio.plugins.empty());

  int rescans = 0;
  std::vector<std::pair<std::string, PluginSlot>> editors;
  // A host is present once these functions are set. The two plug-ins differ in their vendor, empty
  // for the first, to cover both ways of naming them in the list.
  PluginHostApi::get().list = [] {
    return std::vector<PluginInfo>{{"Comp", "", "/p/comp.vst3", "u1", ""},
                                   {"Verb", "Acme", "/p/verb.vst3", "u2", ""}};
  };
  PluginHostApi::get().rescan = [&] { ++rescans; };
  PluginHostApi::get().showEditor = [&](const std::string& key, const PluginSlot& slot) {
    editors.emplace_back(key, slot);
  };
  QStringList items;
  // The answers are used up in order: the first dialog picks the second plug-in and accepts, the
  // next one presses Rescan.
  test::ModalAnswers two({[&](QWidget& modal) {
                            auto* choice = modal.findChild<QComboBox*>("pluginChoice");
                            for (int i = 0; i < choice->count(); ++i) items << choice->itemText(i);
                            choice->setCurrentIndex(1);
                            test::press("OK")(modal);
                          },
                          test::press("Rescan")});
  buttonWithTip(window, "Add Plugin")->click();
  // The vendor follows in brackets when there is one.
  EXPECT_EQ(items, QStringList({"Comp", "Verb (Acme)"}));
  const auto& chain = Store::get().input("k1")->audio.plugins;
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].name, "Verb");
  EXPECT_TRUE(chain[0].enabled);
  // The new slot must be given an id, while its uid comes from the plug-in, as the editor call
  // below shows.
  EXPECT_FALSE(chain[0].id.empty());
  // Adding a plug-in also opens its editor, once, with the target's key and the new slot.
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(editors[0].first, "k1");
  EXPECT_EQ(editors[0].second.uid, "u2");
  buttonWithTip(window, "Add Plugin")->click();
  EXPECT_EQ(rescans, 1);
  // Rescanning adds nothing to the chain.
  EXPECT_EQ(Store::get().input("k1")->audio.plugins.size(), 1u);

  // Unchecking an item switches that slot off without a rebuild.
  auto* list = window->findChild<QListWidget*>("pluginChain");
  ASSERT_EQ(list->count(), 1);
  // The list item stands for the slot at the same index, so row 0 switches plugins[0].
  list->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Store::get().input("k1")->audio.plugins[0].enabled);
}

TEST_F(AudioSettingsTest, OutputSectionDevicesTestSignalsAndColour) {
  Store::get().settings.audioOutputs.master.device = "USB Desk";
  openAudioSettings(Engine::get(), "master");
  TabbedWindow* master = audioSettingsWindow("master");
  ASSERT_NE(master, nullptr);
  auto* device = master->findChild<QComboBox*>("masterDevice");
  ASSERT_NE(device, nullptr);
  // A stored device that is not among the present ones is still listed, with a note. The setting
  // keeps the plain name, so the device is used again when it returns.
  EXPECT_EQ(device->currentText(), "USB Desk (not connected)");
  EXPECT_EQ(Store::get().settings.audioOutputs.master.device, "USB Desk") << "never written";
  // activated comes from a user's choice and not from setCurrentIndex, so the test emits it. Entry
  // 0 stores "default".
  Q_EMIT device->activated(0);
  EXPECT_EQ(Store::get().settings.audioOutputs.master.device, "default");
  EXPECT_NE(master->findChild<QComboBox*>("headphonesTone"), nullptr);

  openAudioSettings(Engine::get(), "bus:C");
  TabbedWindow* bus = audioSettingsWindow("bus:C");
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->findChild<QComboBox*>("busDevice")->currentText(), "None");
  auto* tone = bus->findChild<QComboBox*>("testTone");
  // The index is set as well as the signal emitted, because a user's choice does both and the
  // box's text is read afterwards.
  tone->setCurrentIndex(3);
  Q_EMIT tone->activated(3);
  EXPECT_EQ(calls, std::vector<std::string>{"AudioTestTone C,Pink"});
  test::processPending();
  // The box must still show the tone after the pending updates have run, and be styled to stand
  // out while it sounds.
  EXPECT_EQ(tone->currentText(), "Pink noise");
  EXPECT_FALSE(tone->styleSheet().isEmpty());

  Store::get().production.categoryNames.clear();  // no names: the colour texts
  QStringList labels;
  // Two modals follow each other: the colour menu, whose "Other…" entry opens the colour dialog,
  // and then that dialog.
  test::ModalAnswers colours({[&](QWidget& modal) {
                                for (QAction* a : qobject_cast<QMenu*>(&modal)->actions())
                                  labels << a->text();
                                chooseMenuPath(*qobject_cast<QMenu*>(&modal), "Other…");
                              },
                              [&](QWidget& modal) {
                                auto* dialog = qobject_cast<QColorDialog*>(&modal);
                                // The dialog starts from the bus's present colour, the default
                                // green.
                                EXPECT_EQ(dialog->currentColor(), QColor("#006400"));
                                EXPECT_EQ(dialog->windowTitle(), "Strip Colour");
                                dialog->setCurrentColor(Qt::red);
                                dialog->accept();
                              }});
  bus->findChild<Btn*>("busColour")->click();
  EXPECT_EQ(labels, QStringList({"Default (green)", "#8B0000", "#006400", "#FF8C00", "#800080",
                                 "#0087FF", "#191970", "Other…"}));
  // C is index 2, and the colour is stored as upper-case hex text.
  EXPECT_EQ(Store::get().production.audio.buses[2].colour, "#FF0000");
}

TEST_F(AudioSettingsTest, ChannelPagesPresetsMatrixAndBusSends) {
  // Pairs of channel count and expected preset entries. Seven are fixed; from three channels on,
  // the further pairs and the single channels are added. 3 gives 7 + 0 + 3 = 10, 6 gives 7 + 2 + 6
  // = 15, and 80 is capped at 64, giving 7 + 31 + 64 = 102.
  const std::vector<std::pair<int, int>> counts = {{1, 7}, {2, 7}, {3, 10}, {6, 15}, {80, 102}};
  for (const auto& [channels, items] : counts) {
    const std::string key = "c" + std::to_string(channels);
    addSoundInput(key, key).audioSourceChannels = channels;
    openAudioSettings(Engine::get(), key);
    TabbedWindow* window = audioSettingsWindow(key);
    ASSERT_NE(window, nullptr);
    auto* presets = window->findChild<QComboBox*>("matrixPreset");
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(presets->count(), items) << channels;
    // At least 2 and at most 64 channel faders are shown: 1 channel gives 2 + 8 = 10 faders and 80
    // gives 64 + 8 = 72. The eight sends are the Master's and those of buses A to G.
    EXPECT_EQ(window->findChildren<VFader*>().size(),
              std::size_t(std::clamp(channels, 2, 64) + 8))
        << "channel faders and the eight bus sends";
    if (channels == 6) {
      // The added entries start at index 7, after the fixed ones: first the pairs beyond 1 + 2,
      // then the single channels.
      EXPECT_EQ(presets->itemText(7), "3 + 4");
      EXPECT_EQ(presets->itemText(8), "5 + 6");
      EXPECT_EQ(presets->itemText(9), "Channel 1");
    }
  }
  // The windows from the loop are still open, so the stereo input's can be fetched by its key.
  TabbedWindow* window = audioSettingsWindow("c2");
  auto* presets = window->findChild<QComboBox*>("matrixPreset");
  // Entry 0 only names the present state, so choosing it must not run a function.
  Q_EMIT presets->activated(0);
  EXPECT_TRUE(calls.empty()) << "Current runs nothing";
  Q_EMIT presets->activated(3);
  EXPECT_EQ(calls, std::vector<std::string>{"AudioChannelMatrixApplyPreset c2 Mono"});

  // A matrix of three rows reads as the default routing; the first click
  // stores the whole 18 x 64 matrix.
  std::vector<std::vector<double>> matrix(3, std::vector<double>(2, 0.0));
  toggleMatrixCell(matrix, 0, 1);
  ASSERT_EQ(matrix.size(), 18u);
  // Row 0 holds the default 1 in column 0 and the 1 just toggled in column 1; the other 62 columns
  // stay 0.
  EXPECT_EQ(matrix[0], ([] {
              std::vector<double> row(64, 0.0);
              row[0] = 1;
              row[1] = 1;
              return row;
            }()));
  // The last row was not clicked and keeps its default route, which goes to column 1.
  EXPECT_EQ(matrix[17][1], 1);
  EXPECT_EQ(matrix[17][0], 0);
  // The matrix now has its full size, so a second click flips the cell back and does not start
  // from the defaults again.
  toggleMatrixCell(matrix, 0, 1);
  EXPECT_EQ(matrix[0][1], 0);

  // Bus sends: only the Master's column is usable with the default devices.
  calls.clear();
  const auto send = [window](char letter) {
    return window->findChild<VFader*>(QString("send") + letter);
  };
  EXPECT_TRUE(send('M')->isEnabled());
  // A bus without a device cannot be sent to, so its fader is disabled.
  for (char letter : kBusLetters) EXPECT_FALSE(send(letter)->isEnabled()) << letter;
  Q_EMIT send('M')->valueChanged(40);
  Q_EMIT window->findChild<VFader*>("channel1")->valueChanged(85);
  // The value joins the bus letter or channel number and the volume with a comma, the volume with
  // one decimal.
  EXPECT_EQ(calls, (std::vector<std::string>{"SetVolumeBusMixer c2 M,40.0",
                                             "SetVolumeChannelMixer c2 1,85.0"}));
  EXPECT_EQ(Store::get().input("c2")->audio.busVolume.at("M"), 40);
}

// The matrix cells keep their size once the style has polished them, and
// after a click repolishes one: 30 x 16 up to 16 channels, 20 x 16 above.
TEST_F(AudioSettingsTest, ChannelMatrixCellsKeepTheirSize) {
  for (const auto& [channels, width] : {std::pair{2, 30}, std::pair{80, 20}}) {
    const std::string key = "m" + std::to_string(channels);
    addSoundInput(key, key).audioSourceChannels = channels;
    openAudioSettings(Engine::get(), key);
    TabbedWindow* window = audioSettingsWindow(key);
    ASSERT_NE(window, nullptr);
    // The page has to be the current one before its cells are laid out and polished at their real
    // size.
    window->select("Channel Matrix");
    test::processPending();
    auto* page = window->pages()->currentWidget();
    std::vector<Btn*> cells;
    // The matrix cells are the page's buttons without a caption; the size check on the next lines
    // confirms that no other button was caught.
    for (Btn* b : page->findChildren<Btn*>())
      if (b->text().isEmpty()) cells.push_back(b);
    // 18 rows by the channels, capped at 64: 36 cells for 2 channels and 1152 for 80.
    ASSERT_EQ(cells.size(), std::size_t(18 * std::min(channels, 64))) << channels;
    // Toggling the first cell restyles it, which is when a size from the style could replace the
    // fixed one.
    cells.front()->click();
    test::processPending();
    for (Btn* cell : {cells.front(), cells[1], cells.back()})
      EXPECT_EQ(cell->size(), QSize(width, 16)) << channels;
  }
}

TEST_F(AudioSettingsTest, MeterBlockPictures) {
  // The readout is 20 x log10(peak): 0.5 gives -6.0 and 1.2e-5 gives -98.4. 1e-5, exactly -100 dB,
  // already reads "-Inf", as do the tiny values below it. 0.9, at -0.9 dB, is marked red and 0.5
  // is not.
  for (const auto& [peak, text, red] : std::vector<std::tuple<double, QString, bool>>{
           {0, "-Inf", false}, {1.0, "0.0", true}, {0.9, "-0.9", true}, {0.5, "-6.0", false},
           {1e-44, "-Inf", false}, {2.5e-13, "-Inf", false}, {1e-5, "-Inf", false},
           {1.2e-5, "-98.4", false}})
    EXPECT_EQ(meterReadout(peak), std::make_pair(text, red)) << peak;
  // The block shares this object, so values written later show up in its next picture without any
  // signal.
  auto meters = std::make_shared<audio::DetailedMeters>();
  QWidget parent;
  QWidget* block = meterBlock(Target{"master"}, meters, &parent);
  block->resize(138, 300);
  // The bars end 22 px above the block's lower edge; B - 2 samples a point just inside their foot.
  const int B = 300 - 22;
  // grab() paints the widget into an image even though it was never shown, so each call gives a
  // picture of the present levels.
  QImage silent = block->grab().toImage();
  EXPECT_EQ(QColor(silent.pixel(12, 30)), QColor(Qt::black));
  EXPECT_EQ(QColor(silent.pixel(12, B - 2)), QColor(Qt::black));
  meters->postL = 1.0f;
  meters->postR = 1.0f;
  QImage full = block->grab().toImage();
  // The Post bars start 44 px to the right of the Pre bars, so x is 56 here and 12 for Pre. Full
  // scale fills the bar up to y 23, red at the top and green at the foot.
  EXPECT_EQ(QColor(full.pixel(46 + 4 + 6, 23)), QColor("#FF0000")) << "red to the top";
  EXPECT_EQ(QColor(full.pixel(46 + 4 + 6, B - 2)), QColor("#008000"));
  // Only the post levels were set, so a lit pixel here would mean that the two pairs are mixed up.
  EXPECT_EQ(QColor(full.pixel(2 + 4 + 6, B - 2)), QColor(Qt::black)) << "Pre stays silent";
}

}  // namespace brv
