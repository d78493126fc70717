// Fly-throughs in the replay engine: marking with a preset, the chain of
// recorded cameras, calibrations, the render request through a stand-in
// worker, stale replies, and the label.
#include <QFile>
#include <QTemporaryDir>

#include "replay_fixture.h"
#include "show/replay/fly_worker.h"

namespace brv::test {
namespace {

using nlohmann::json;

// Drives the replay engine's fly-throughs with a stub worker process that stays silent, so the
// render states a test sees come from the engine or from answers the test hands to
// FlyWorker::onLine itself. The usual path is preset(), record(), then markFly() or the
// ReplayMarkFly function, after which flyState on the event shows how far it got. FlyWorker is one
// shared object, so the overrides set here outlive a test, while the process is ended after each
// one.
class ReplayFlyTest : public ReplayTest {
 protected:
  ReplayFlyTest() {
    addReplay();
    // A worker that says hello and answers nothing: the test answers.
    const QString path = dir.filePath("stub.py");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The loop over stdin keeps the process alive until its input closes; without it the script
    // would exit right after its hello.
    f.write("import sys, json\nprint(json.dumps({'event': 'hello'}), flush=True)\n"
            "for line in sys.stdin:\n    pass\n");
    f.close();
    FlyWorker::get().pythonOverride = "/usr/bin/python3";
    FlyWorker::get().scriptOverride = path;
  }
  // Runs before the base destructor, so the worker ends while the replay engine still exists.
  ~ReplayFlyTest() override { FlyWorker::get().end(); }
  void preset(const std::string& name, std::vector<int> cameras, const std::string& engine = "AI") {
    replay->editCfg(
        [&](ReplaySource& c) {
          FlyPreset p;
          p.name = name;
          p.cameras = cameras;
          p.engine = engine;
          p.before = 3;
          p.after = 2;
          c.fly.presets.push_back(p);
        },
        false);
  }
  // The id of the newest render command the worker was sent (0 if none).
  int lastRenderId() {
    // Searches from the newest line back. Parsing is told not to throw, so a line that is not JSON
    // fails is_object() and is skipped.
    for (auto it = FlyWorker::get().written.rbegin(); it != FlyWorker::get().written.rend(); ++it) {
      const json c = json::parse(it->toStdString(), nullptr, false);
      if (c.is_object() && c.value("cmd", "") == "render") return c["id"];
    }
    return 0;
  }
  // The id must exist, as the pointer is dereferenced unchecked. Look the event up again after
  // each change rather than keep the reference.
  const ReplayEvent& event(int id) { return *replay->eventById(id); }
};

TEST_F(ReplayFlyTest, MarkingNeedsAPresetWithTwoCameras) {
  preset("Solo", {1});
  // Three entries pass the check on marking, but of 0, 2 and 99 only camera 2 is recorded here, so
  // the event is added and then carries the error.
  preset("Baseline", {0, 2, 99});
  const std::size_t before = cfg().events.size();
  EXPECT_EQ(run("ReplayMarkFly", "Solo"), "Fly-through 'Solo' needs at least two cameras");
  EXPECT_EQ(run("ReplayMarkFly", "Nope"),
            "No fly-through 'Nope' (Configure Instant Replay ▸ Fly-throughs)");
  EXPECT_EQ(cfg().events.size(), before);
  record(kTen, 100);
  // The name is matched without its outer spaces and regardless of case; the event stores the
  // preset's own spelling.
  EXPECT_EQ(run("ReplayMarkFly", " baseline "), "");
  const ReplayEvent& e = cfg().events.back();
  EXPECT_EQ(e.fly, "Baseline");
  EXPECT_EQ(e.camera, 1);
  EXPECT_EQ(e.flyState, "error: it needs two cameras that Instant Replay records");
  // Live: the moment is camera 1's newest picture; 3 s before, 2 s after.
  EXPECT_DOUBLE_EQ(e.flyAt, replay->recordedEnd(0));
  // The 100 pictures end at kTen + 3960, so the range runs from kTen + 960 to kTen + 5960, past
  // what is recorded.
  EXPECT_DOUBLE_EQ(e.inPoint, e.flyAt - 3000);
  EXPECT_DOUBLE_EQ(e.outPoint, e.flyAt + 2000);
  EXPECT_EQ(replay->flyLabel(e), QString::fromUtf8("✈ Baseline · ✗"));
}

TEST_F(ReplayFlyTest, ThreeDNeedsCalibrationsAndAIDoesNot) {
  record(kTen, 100);
  preset("Flat", {1, 2}, "3D");
  const int id = replay->markFly("Flat");
  EXPECT_EQ(event(id).flyState, "error: camera 1 is not calibrated");
  replay->editCfg(
      [](ReplaySource& c) {
        // Placeholder matrices are enough, since this test only reaches the check that a
        // calibration is present.
        FlyCamera cam;
        cam.camera = 1;
        cam.K = std::vector<double>(9, 1);
        cam.R = std::vector<double>(9, 1);
        cam.t = {0, 0, 1};
        c.fly.cameras.push_back(cam);
      },
      false);
  // Rendering again repeats the check: camera 1 now passes and camera 2 is the next one reported.
  replay->renderFly(id);
  EXPECT_EQ(event(id).flyState, "error: camera 2 is not calibrated");
  preset("Model", {1, 2}, "AI");
  // A negative length is stored as 0. The state is only required not to be an error, as the AI
  // engine needs no calibration.
  replay->setEventFly(id, "Model", std::nullopt, -4.0);
  EXPECT_NE(event(id).flyState.rfind("error", 0), 0u);
  EXPECT_EQ(event(id).flySeconds, 0);
  EXPECT_EQ(event(id).flyChain, (std::vector<int>{1, 2}));
}

TEST_F(ReplayFlyTest, OnlyTheNewestRequestCountsAndDoneNeedsAFile) {
  record(kTen, 150);
  preset("Model", {1, 2});
  const int id = replay->markFly("Model");
  // Not recording: the clips are cut at once, then the worker is asked.
  ASSERT_TRUE(waitFor([&] { return lastRenderId() > 0; }, 30000)) << event(id).flyState;
  const int first = lastRenderId();
  EXPECT_EQ(event(id).flyState, "rendering");
  const json command = json::parse(FlyWorker::get().written.back().toStdString());
  EXPECT_EQ(command["cameras"].size(), 2u);
  EXPECT_EQ(command["engine"], "AI");
  // Neither the preset nor the event sets a length here, and the command then asks for 3 seconds.
  EXPECT_DOUBLE_EQ(command["seconds"].get<double>(), 3);
  // A second request for the same event gets a higher id, which is how its answers are told from
  // those of the first.
  replay->renderFly(id);
  ASSERT_TRUE(waitFor([&] { return lastRenderId() > first; }, 30000));
  const int second = lastRenderId();
  // The superseded request's answers change nothing.
  FlyWorker::get().onLine(QByteArray(R"({"event":"progress","pct":90,"id":)") +
                          QByteArray::number(first) + "}");
  FlyWorker::get().onLine(QByteArray(R"({"event":"error","message":"old","id":)") +
                          QByteArray::number(first) + "}");
  EXPECT_EQ(event(id).flyState, "rendering");
  // The label cuts the fraction off: 42.7 shows as 42.
  FlyWorker::get().onLine(QByteArray(R"({"event":"progress","pct":42.7,"id":)") +
                          QByteArray::number(second) + "}");
  EXPECT_EQ(replay->flyLabel(event(id)), QString::fromUtf8("✈ Model · 42 %"));
  // The worker's word is not enough: the file it names does not exist, so the event ends in an
  // error.
  FlyWorker::get().onLine(QByteArray(R"({"event":"done","out":"/nowhere/x.avi","id":)") +
                          QByteArray::number(second) + "}");
  EXPECT_EQ(event(id).flyState, "error: no clip");
  // Removing the fly-through empties it and drops later answers.
  replay->setEventFly(id, "None", std::nullopt, std::nullopt);
  EXPECT_TRUE(event(id).fly.empty());
  EXPECT_TRUE(event(id).flyChain.empty());
}

TEST_F(ReplayFlyTest, AWaitingEventWhosePresetWentAwayEnds) {
  record(kTen, 100);
  preset("Model", {1, 2});
  // While recording, the end of the range at kTen + 5960 may still arrive, so the event waits
  // instead of being cut at once.
  replay->setRecording(true);
  const int id = replay->markFly("Model");
  // Recording and the cameras not yet past the moment: it waits.
  ASSERT_EQ(event(id).flyState, "waiting");
  replay->editCfg([](ReplaySource& c) { c.fly.presets.clear(); }, false);
  // The tick is called by hand with a later time, so the test need not wait for a timer.
  replay->flyTick(replay->nowMs() + 1000);
  EXPECT_EQ(event(id).flyState, "error: preset removed");
  EXPECT_TRUE(replay->flyPending.empty());
  replay->setRecording(false);
}

TEST_F(ReplayFlyTest, CameraStillAndTheApiObject) {
  EXPECT_TRUE(replay->cameraImage(1, 0).isNull());
  record(kTen, 10);
  const QImage still = replay->cameraImage(1, 0);
  ASSERT_FALSE(still.isNull());
  EXPECT_EQ(still.size(), QSize(64, 48));
  EXPECT_FALSE(replay->cameraImage(1, kTen - 5000).isNull());  // before the index: the first
  EXPECT_TRUE(replay->cameraImage(5, 0).isNull());
  preset("Test", {1, 2});
  const json fly = replay->flyJson();
  // The whole array is compared, so a further key in a preset, such as its engine, would fail
  // here.
  EXPECT_EQ(fly["presets"], (json{{{"cameras", {1, 2}}, {"name", "Test"}}}));
  EXPECT_TRUE(fly["worker"].is_string());
}

}  // namespace
}  // namespace brv::test
