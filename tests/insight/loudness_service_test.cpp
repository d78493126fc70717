// The live measurement on a scripted tap: one history point per 100 ms,
// the one-hour ring, pause, source changes and the summary document.
#include <cmath>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <vector>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_service.h"
#include "test_support.h"

namespace brv {
namespace {

// Hands out taps and remembers them, like the mixer without its thread.
class FakeAudio : public AudioEngine {
 public:
  // No thread runs here: a tap receives samples only when a test calls play().
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override {
    std::lock_guard lock(mutex);
    auto tap = std::make_shared<AudioTap>(source, channels);
    // Kept after removal too, so the size of the list counts the taps ever handed out and a test
    // can still write to an old one.
    taps.push_back(tap);
    return tap;
  }
  void removeTap(const std::shared_ptr<AudioTap>& tap) override {
    std::lock_guard lock(mutex);
    removed.push_back(tap->source);
  }
  std::shared_ptr<AudioTap> last() {
    std::lock_guard lock(mutex);
    // Null until the service has asked for its first tap.
    return taps.empty() ? nullptr : taps.back();
  }
  std::mutex mutex;
  std::vector<std::shared_ptr<AudioTap>> taps;
  std::vector<std::string> removed;
};

// Writes `seconds` of a stereo 1 kHz sine at `dbfs` into the tap, waiting
// for room as the mixer would.
void play(AudioTap& tap, double dbfs, double seconds) {
  const double amp = std::pow(10.0, dbfs / 20);
  const auto frames = static_cast<std::size_t>(std::llround(seconds * 48000));
  // 960 stereo frames, 20 ms at 48 kHz.
  std::vector<float> block(960 * 2);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min<std::size_t>(960, frames - done);
    for (std::size_t i = 0; i < n; ++i) {
      // The phase follows the position in the whole call, so block borders leave no click; a new
      // call starts again at phase zero.
      const auto v = static_cast<float>(
          amp * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(done + i) / 48000));
      block[2 * i] = block[2 * i + 1] = v;
    }
    std::size_t written = 0;
    while (written < n) {
      // The ring may take fewer frames than offered. Counts are in frames, while the offset into
      // the block is in samples, hence the factor of 2.
      written += tap.ring.write(block.data() + 2 * written, n - written);
      // The condition never holds, so this is just a short pause. Something must be emptying the
      // ring, or the loop never ends.
      if (written < n) test::waitFor([] { return false; }, 2);
    }
    done += n;
  }
}

// The service holds a pointer to the fake engine, so the engine is declared first: members are
// destroyed in reverse order and the service goes before it.
class LoudnessServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    Store::get().settings = AppSettings();
    service.setAudioEngine(&audio);
  }
  void TearDown() override { service.stop(); }
  // Waits for an exact duration, not a minimum, so a test must have played precisely that much in
  // whole 100 ms blocks. The small tolerance absorbs rounding in the seconds.
  bool waitSeconds(double s) {
    return test::waitFor([&] { return std::fabs(service.readings().seconds - s) < 1e-9; }, 60000);
  }
  FakeAudio audio;
  LoudnessService service;
};

TEST_F(LoudnessServiceTest, StoppedServiceAnswersEmptyReadings) {
  const nlohmann::json j = service.toJson();
  // JSON has no infinity, so a level without a reading becomes null, while range and seconds are
  // plain zeros.
  EXPECT_TRUE(j["momentary"].is_null());
  EXPECT_TRUE(j["integrated"].is_null());
  EXPECT_EQ(j["range"], 0);
  EXPECT_EQ(j["seconds"], 0);
  EXPECT_EQ(j["source"], "Master");
  EXPECT_EQ(j["preset"], "EBU R128");
  EXPECT_EQ(j["target"], -23);
  EXPECT_TRUE(service.history(600).empty());
}

TEST_F(LoudnessServiceTest, MeasuresTheTapTenPointsASecond) {
  // Stored before start(), which takes the source from the settings and turns the loose spelling
  // into "BusC".
  setLoudnessConfig([] {
    LoudnessConfig c;
    c.source = "bus c";
    c.preset = "Netflix";
    return c;
  }());
  service.start();
  ASSERT_TRUE(service.running());
  ASSERT_TRUE(audio.last());
  EXPECT_EQ(audio.last()->source, "BusC");
  EXPECT_EQ(service.source(), "BusC");
  play(*audio.last(), -23, 1.0);
  ASSERT_TRUE(waitSeconds(1.0));
  // The argument is an upper limit: one second yields 10 points, not 600 padded ones, and asking
  // for 3 yields 3.
  EXPECT_EQ(service.history(600).size(), 10u);
  EXPECT_EQ(service.history(3).size(), 3u);
  play(*audio.last(), -23, 4.0);
  ASSERT_TRUE(waitSeconds(5.0));
  const std::vector<HistoryPoint> h = service.history(600);
  ASSERT_EQ(h.size(), 50u);
  EXPECT_TRUE(std::isinf(h[0].momentary));  // the first 300 ms have no momentary value
  EXPECT_NEAR(h.back().momentary, -23, 0.1);
  EXPECT_NEAR(h.back().shortTerm, -23, 0.1);
  const nlohmann::json j = service.toJson();
  EXPECT_NEAR(j["integrated"].get<double>(), -23, 0.1);
  EXPECT_EQ(j["seconds"], 5.0);
  EXPECT_EQ(j["preset"], "Netflix");
  EXPECT_EQ(j["paused"], false);
  service.reset();
  EXPECT_TRUE(service.history(600).empty());
  EXPECT_EQ(service.readings().seconds, 0);
  service.stop();
  EXPECT_EQ(audio.removed, std::vector<std::string>{"BusC"});
}

TEST_F(LoudnessServiceTest, LevelsBelowTheFloorAreNull) {
  service.start();
  ASSERT_TRUE(audio.last());
  play(*audio.last(), -23, 1.0);
  // The sound stops; what is left is far below anything audible.
  play(*audio.last(), -300, 1.0);
  // By now the 400 ms momentary window holds only the faint tone.
  ASSERT_TRUE(waitSeconds(2.0));
  const nlohmann::json j = service.toJson();
  EXPECT_TRUE(j["momentary"].is_null()) << j.dump();
  EXPECT_TRUE(j["truePeakL"].is_null()) << j.dump();
  // What was measured before stays.
  EXPECT_NEAR(j["integrated"].get<double>(), -23, 1.0);
  // The maximum keeps a window full of tone, so its tolerance is tight. The integrated value also
  // averages the three windows across the stop: seven full ones plus 0.75, 0.5 and 0.25 make 8.5
  // of 10, about 0.7 dB lower.
  EXPECT_NEAR(j["maxMomentary"].get<double>(), -23, 0.2);
}

TEST_F(LoudnessServiceTest, PauseDrainsTheTapAndKeepsTheSeconds) {
  service.start();
  auto tap = audio.last();
  play(*tap, -30, 1.0);
  // The first second must be measured before the pause, or what is still queued would be thrown
  // away with the loud part.
  ASSERT_TRUE(waitSeconds(1.0));
  service.paused = true;
  play(*tap, -10, 1.0);
  // Resuming with loud samples still in the ring would let them into the measurement.
  ASSERT_TRUE(test::waitFor([&] { return tap->ring.queued() == 0; }, 60000));
  EXPECT_EQ(service.readings().seconds, 1.0);
  EXPECT_EQ(service.toJson()["paused"], true);
  service.paused = false;
  play(*tap, -30, 0.5);
  ASSERT_TRUE(waitSeconds(1.5));
  // The limit lies between the measured tone at -30 and the skipped one at -10.
  EXPECT_LT(service.readings().samplePeakMax, -25);  // the paused loud part was never measured
}

TEST_F(LoudnessServiceTest, SourceChangesRetapAndUnknownNamesChangeNothing) {
  service.start();
  auto master = audio.last();
  play(*master, -23, 1.0);
  ASSERT_TRUE(waitSeconds(1.0));
  // The service ignores an unknown name silently; the refusal with an error belongs to
  // setLoudnessSource.
  service.setSource("Bus Z");
  EXPECT_EQ(service.source(), "Master");
  EXPECT_EQ(audio.taps.size(), 1u);
  service.setSource("master");  // same source with a live tap: nothing happens
  EXPECT_EQ(audio.taps.size(), 1u);
  EXPECT_EQ(service.readings().seconds, 1.0);
  // A real change gives back the old tap, takes a new one and restarts the measurement from zero.
  service.setSource("bus b");
  EXPECT_EQ(service.source(), "BusB");
  ASSERT_EQ(audio.taps.size(), 2u);
  EXPECT_EQ(audio.last()->source, "BusB");
  EXPECT_EQ(audio.removed, std::vector<std::string>{"Master"});
  EXPECT_EQ(service.readings().seconds, 0);
  EXPECT_TRUE(service.history(600).empty());
  // Nobody empties this ring any more, so the half second has to fit into its free room for play()
  // to return.
  play(*master, -23, 0.5);  // the old tap is no longer read
  // Three blocks; had the old tap been counted as well, the seconds would pass 0.3 and end at 0.8.
  play(*audio.last(), -23, 0.3);
  ASSERT_TRUE(waitSeconds(0.3));
  // Stopped: the source changes without a tap; the next start reads the settings.
  service.stop();
  // The bare letter is accepted as a short form. This call changes the service but not the
  // settings, which is why the next start is back on Master.
  service.setSource("G");
  EXPECT_EQ(service.source(), "BusG");
  EXPECT_EQ(audio.taps.size(), 2u);
  service.start();
  EXPECT_EQ(service.source(), "Master");
}

}  // namespace
}  // namespace brv
