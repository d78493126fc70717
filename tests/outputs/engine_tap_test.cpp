#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/engine_tap.h"
#include "outputs/manager/outputs.h"
#include "ffmpeg_helpers.h"
#include "test_support.h"

namespace {

// An audio engine that hands out taps and counts what comes back.
class CountingTapEngine : public brv::AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<brv::AudioTap> addTap(const std::string& source, int channels) override {
    sources.push_back(source);
    last = brv::AudioEngine::addTap(source, channels);
    return last;
  }
  void removeTap(const std::shared_ptr<brv::AudioTap>& tap) override {
    if (tap == last) ++removed;
  }
  std::vector<std::string> sources;
  std::shared_ptr<brv::AudioTap> last;
  int removed = 0;
};

}  // namespace

TEST(EngineTap, ReadsTheMixersRingAndDetachesOnce) {
  CountingTapEngine engine;
  auto reader = brv::out::addEngineTap(engine, "BusA", 2);
  ASSERT_TRUE(reader);
  EXPECT_EQ(engine.sources, std::vector<std::string>{"BusA"});
  EXPECT_EQ(reader->channels(), 2);

  const float block[8] = {0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f, 0.4f, -0.4f};
  engine.last->ring.write(block, 4);
  EXPECT_EQ(reader->available(), 4);
  float out[4] = {};
  EXPECT_EQ(reader->read(out, 2), 2);
  EXPECT_FLOAT_EQ(out[2], 0.2f);
  EXPECT_EQ(reader->read(out, 0), 0);
  reader->discard();
  EXPECT_EQ(reader->available(), 0);

  brv::out::removeEngineTap(reader);
  brv::out::removeEngineTap(reader);
  EXPECT_EQ(engine.removed, 1);
  // A reader that did not come from the engine is left alone.
  brv::out::removeEngineTap(std::make_shared<brv::enc::RingTap>(2, 16));
  EXPECT_EQ(engine.removed, 1);
}

TEST(OutputsManager, StopAllFinishesFilesWithoutTheEventLoop) {
  // At quit the event loop no longer turns: stopAll must close every file
  // itself and hand the taps back.
  using namespace brv::enc;
  auto& o = brv::Outputs::get();
  CountingTapEngine engine;
  o.hooks.addTap = [&](const std::string& name, int channels) { return brv::out::addEngineTap(engine, name, channels); };
  o.hooks.removeTap = [](const std::shared_ptr<TapReader>& tap) { brv::out::removeEngineTap(tap); };
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("quit.mkv").toStdString();
  VideoSpec v;
  v.enabled = false;
  AudioSpec a;
  SinkSpec sink;
  sink.url = path;
  sink.format = "matroska";
  auto e = o.createSession("record", 0, "Recording", v, a, "Master", {}, {sink});
  e->file = path;
  ASSERT_TRUE(engine.last);
  ASSERT_TRUE(brv::test::waitFor([&] { return e->session->ready.load(); }));
  std::vector<float> tone(4800 * 2, 0.25f);
  engine.last->ring.write(tone.data(), 4800);
  // The stop keeps the sound taken up to its moment: the session takes the
  // tone as its time passes, which a busy machine (or a process that ran
  // other outputs before) makes later than a bare run does.
  ASSERT_TRUE(brv::test::waitFor([&] { return engine.last->ring.queued() == 0; }));

  o.stopAll(true);

  EXPECT_TRUE(o.entriesOf("record").empty());
  EXPECT_TRUE(o.stopping().empty());
  EXPECT_EQ(engine.removed, 1);
  EXPECT_NE(o.log().back().find("Recording finished: " + path), std::string::npos) << o.log().back();
  EXPECT_FALSE(brv::test::ffprobe({"-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                   QString::fromStdString(path)})
                   .trimmed()
                   .isEmpty());
  o.hooks = {};
}
