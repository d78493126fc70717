// The engine with the real mixer behind it, on the null output: a tone on the
// master reaches the production's run-time meters and statistics, and the
// Audio Engine window lists the master.
#include <QApplication>
#include <QListWidget>
#include <chrono>
#include <thread>

#include "audio/device/audio_device_out.h"
#include "audio/engine/mixer.h"
#include "engine/frame_fixture.h"
#include "top_windows.h"
#include "ui/mixer/engine_info.h"

namespace brv::test {
namespace {

class EngineAudioHookup : public EngineFrameTest {
 protected:
  EngineAudioHookup() {
    setAudioBackend(AudioBackend::Null);
    AudioEngine::setFactory([this] {
      auto m = std::make_unique<audio::Mixer>();
      mixer = m.get();
      return m;
    });
  }
  audio::Mixer* mixer = nullptr;
};

TEST_F(EngineAudioHookup, MasterToneReachesTheRunTimeStatus) {
  production().audio.master.testTone = 1;
  store().settings.audioOutputs.master.device = kNullOutputName;
  start();
  ASSERT_NE(mixer, nullptr);
  // The mixer runs on its own clock; wait for a few real blocks.
  const auto t0 = std::chrono::steady_clock::now();
  while (mixer->stats().blocks < 10 &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  tickAfter(1100);
  EXPECT_NEAR(production().audio.master.meterF1, 0.1259, 0.001);
  EXPECT_NEAR(production().audio.master.meterF2, 0.1259, 0.001);
  EXPECT_GE(status().audioBlocks, 10);
  EXPECT_EQ(status().audioLate, 0);
  EXPECT_EQ(status().audioUnderruns.count("master"), 1u);
}

// With the settings' defaults the master and the headphones name the same
// device, which only the headphones open: the Audio Engine window still has
// a "master" line on the null output.
TEST_F(EngineAudioHookup, AudioEngineWindowShowsTheMasterOnTheNullOutput) {
  start();
  ASSERT_NE(mixer, nullptr);
  ASSERT_EQ(store().settings.audioOutputs.master.device,
            store().settings.audioOutputs.headphones.device);
  const auto t0 = std::chrono::steady_clock::now();
  while (!mixer->stats().devices.count("headphones") &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  openAudioEngineInfo(*engine);
  QListWidget* table = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == "Audio Engine") table = w->findChild<QListWidget*>("engineTable");
  ASSERT_NE(table, nullptr);
  QStringList names;
  for (int i = 0; i < table->count(); ++i) names << table->item(i)->text().section(' ', 0, 0);
  EXPECT_TRUE(names.contains("master")) << names.join(",").toStdString();
  EXPECT_TRUE(names.contains("headphones")) << names.join(",").toStdString();
  for (const QPointer<QWidget>& w : brv::test::topLevelWindows())
    if (w && w->windowTitle() == "Audio Engine") delete w.data();
}

}  // namespace
}  // namespace brv::test
