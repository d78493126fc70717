#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "app/registries/plugin_host.h"
#include "audio/engine/mixer.h"
#include "mixer_support.h"
#include "ui/kit/button.h"
#include "ui/kit/window.h"
#include "ui/mixer/settings/audio_settings.h"
#include "ui/mixer/settings/compressor_editor.h"
#include "ui/mixer/settings/eq_editor.h"
#include "ui/mixer/settings/eq_graph.h"
#include "ui/mixer/settings/param_knob.h"
#include "ui/mixer/settings/settings_pages.h"
#include "ui/mixer/settings/target.h"
#include "../ui_kit_support.h"

namespace brv {

namespace {

class AudioSettingsTest : public test::MixerFixture {
 protected:
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog*>(w)) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PluginHostApi::get() = PluginHostApi();
    test::MixerFixture::TearDown();
  }

  template <typename T>
  static T* child(QWidget* window, const char* name) {
    return window->findChild<T*>(name);
  }
};

Btn* buttonWithTip(QWidget* window, const QString& tip) {
  for (Btn* b : window->findChildren<Btn*>())
    if (b->toolTip() == tip) return b;
  return nullptr;
}

}  // namespace

TEST_F(AudioSettingsTest, OneWindowPerKeyAndTitles) {
  Store::get().production.audio.fx.clear();
  openAudioSettings("bus:B");
  TabbedWindow* bus = audioSettingsWindow("bus:B");
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(bus->windowTitle(), "Audio Settings - Bus B");
  openAudioSettings("bus:B");
  EXPECT_EQ(audioSettingsWindow("bus:B"), bus);
  EXPECT_TRUE(Store::get().production.audio.fx.empty()) << "reading writes no effect entry";
  QStringList tabs;
  for (QPushButton* b : bus->tabButtons()) tabs << b->text().trimmed();
  EXPECT_EQ(tabs, QStringList({"General", "Plugins", "EQ", "Compressor", "Noise Gate"}));

  // The name is trimmed and titles the window.
  auto* name = bus->findChild<QLineEdit*>("busName");
  ASSERT_NE(name, nullptr);
  name->setText("  Drums  ");
  Q_EMIT name->editingFinished();
  EXPECT_EQ(Store::get().production.audio.buses[1].name, "Drums");
  EXPECT_EQ(bus->windowTitle(), "Audio Settings - Bus B (Drums)");
  name->setText("");
  Q_EMIT name->editingFinished();
  EXPECT_EQ(bus->windowTitle(), "Audio Settings - Bus B");

  openAudioSettings("nothing");
  EXPECT_EQ(audioSettingsWindow("nothing"), nullptr);
  addSoundInput("k1", "Mic").type = "SRT";
  openAudioSettings("k1");
  TabbedWindow* input = audioSettingsWindow("k1");
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->windowTitle(), "Audio Settings - Mic");
  bus->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(audioSettingsWindow("bus:B"), nullptr);
}

TEST_F(AudioSettingsTest, GainSliderAndMasterEqWriteTheirTarget) {
  addSoundInput("k1", "Mic");
  openAudioSettings("master");
  TabbedWindow* master = audioSettingsWindow("master");
  ASSERT_NE(master, nullptr);
  auto* gain = master->findChild<QDoubleSpinBox*>("gainDb");
  ASSERT_NE(gain, nullptr);
  QSlider* slider = nullptr;
  for (QSlider* s : master->findChildren<QSlider*>())
    if (s->maximum() == 48) slider = s;
  ASSERT_NE(slider, nullptr);
  slider->setValue(3);
  EXPECT_DOUBLE_EQ(gain->value(), 1.5);
  EXPECT_DOUBLE_EQ(Store::get().production.audio.fx["master"].gainDb, 1.5);
  gain->setValue(7.3);
  EXPECT_EQ(slider->value(), 15);
  EXPECT_TRUE(master->findChild<QDoubleSpinBox*>("busDelay")->toolTip().startsWith(
      "Delays everything the Master sends out: its audio output, recordings, streams and other "
      "outputs that take it. Its meters"));

  auto* eq = master->findChild<EqEditor*>();
  ASSERT_NE(eq, nullptr);
  const StripSettings before = Store::get().input("k1")->audio;
  eq->enableBox->setChecked(true);
  EXPECT_TRUE(Store::get().production.audio.fx["master"].eq.enabled);
  EXPECT_FALSE(Store::get().production.audio.fx[busEffectsKey('A')].eq.enabled);
  EXPECT_EQ(Store::get().input("k1")->audio, before);
}

TEST_F(AudioSettingsTest, ARemovedInputsDialogWritesNothing) {
  addSoundInput("k1", "Mic");
  openAudioSettings("k1");
  TabbedWindow* window = audioSettingsWindow("k1");
  ASSERT_NE(window, nullptr);
  auto* compressor = window->findChild<CompressorEditor*>();
  ASSERT_NE(compressor, nullptr);
  compressor->enableBox->setChecked(true);
  EXPECT_TRUE(Store::get().input("k1")->audio.compressor.enabled);
  Store::get().production.inputs.clear();
  const ProductionState before = Store::get().production;
  const auto revision = Store::get().editRevision();
  compressor->enableBox->setChecked(false);
  Q_EMIT compressor->thresholdKnob->valueChanged(-20);
  window->findChild<QDoubleSpinBox*>("gainDb")->setValue(3);
  EXPECT_EQ(Store::get().production.audio.fx, before.audio.fx);
  EXPECT_EQ(Store::get().production.audio.fx.count("k1"), 0u);
  EXPECT_EQ(Store::get().editRevision(), revision);
}

TEST_F(AudioSettingsTest, PluginsTabWithAndWithoutAHost) {
  addSoundInput("k1", "Mic");
  openAudioSettings("k1");
  TabbedWindow* window = audioSettingsWindow("k1");
  ASSERT_NE(window, nullptr);
  // Without a host: "No VST3 plugins found", OK disabled, the chain empty.
  QStringList seen;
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
  PluginHostApi::get().list = [] {
    return std::vector<PluginInfo>{{"Comp", "", "/p/comp.vst3", "u1", ""},
                                   {"Verb", "Acme", "/p/verb.vst3", "u2", ""}};
  };
  PluginHostApi::get().rescan = [&] { ++rescans; };
  PluginHostApi::get().showEditor = [&](const std::string& key, const PluginSlot& slot) {
    editors.emplace_back(key, slot);
  };
  QStringList items;
  test::ModalAnswers two({[&](QWidget& modal) {
                            auto* choice = modal.findChild<QComboBox*>("pluginChoice");
                            for (int i = 0; i < choice->count(); ++i) items << choice->itemText(i);
                            choice->setCurrentIndex(1);
                            test::press("OK")(modal);
                          },
                          test::press("Rescan")});
  buttonWithTip(window, "Add Plugin")->click();
  EXPECT_EQ(items, QStringList({"Comp", "Verb (Acme)"}));
  const auto& chain = Store::get().input("k1")->audio.plugins;
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].name, "Verb");
  EXPECT_TRUE(chain[0].enabled);
  EXPECT_FALSE(chain[0].id.empty());
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(editors[0].first, "k1");
  EXPECT_EQ(editors[0].second.uid, "u2");
  buttonWithTip(window, "Add Plugin")->click();
  EXPECT_EQ(rescans, 1);
  EXPECT_EQ(Store::get().input("k1")->audio.plugins.size(), 1u);

  // Unchecking an item switches that slot off without a rebuild.
  auto* list = window->findChild<QListWidget*>("pluginChain");
  ASSERT_EQ(list->count(), 1);
  list->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Store::get().input("k1")->audio.plugins[0].enabled);
}

TEST_F(AudioSettingsTest, MeterBlockPictures) {
  for (const auto& [peak, text, red] : std::vector<std::tuple<double, QString, bool>>{
           {0, "-Inf", false}, {1.0, "0.0", true}, {0.9, "-0.9", true}, {0.5, "-6.0", false}})
    EXPECT_EQ(meterReadout(peak), std::make_pair(text, red)) << peak;
  auto meters = std::make_shared<audio::DetailedMeters>();
  QWidget parent;
  QWidget* block = meterBlock(Target{"master"}, meters, &parent);
  block->resize(138, 300);
  const int B = 300 - 22;
  QImage silent = block->grab().toImage();
  EXPECT_EQ(QColor(silent.pixel(12, 30)), QColor(Qt::black));
  EXPECT_EQ(QColor(silent.pixel(12, B - 2)), QColor(Qt::black));
  meters->postL = 1.0f;
  meters->postR = 1.0f;
  QImage full = block->grab().toImage();
  EXPECT_EQ(QColor(full.pixel(46 + 4 + 6, 23)), QColor("#FF0000")) << "red to the top";
  EXPECT_EQ(QColor(full.pixel(46 + 4 + 6, B - 2)), QColor("#008000"));
  EXPECT_EQ(QColor(full.pixel(2 + 4 + 6, B - 2)), QColor(Qt::black)) << "Pre stays silent";
}

}  // namespace brv
