// The replay engine: its inputs and configuration, recording and captures,
// the disk rule, playback, events and marks, and the replay functions.
#include <QLoggingCategory>

#include "replay_fixture.h"
#include "show/replay/audio_recorder.h"

namespace brv::test {
namespace {

TEST_F(ReplayTest, TheTwoReplayInputsFollowTheirTitles) {
  struct Case {
    std::vector<std::string> titles;
    int a;  // index into titles, -1 none
    int b;
  } cases[] = {
      {{"Replay", "Replay - B"}, 0, 1},
      {{"Replay - B"}, 0, -1},
      {{"R1", "R2 - B", "R3"}, 0, 1},
      {{"R1", "R3"}, 0, 1},
      {{"X - B", "Y"}, 1, 0},
      {{" - B", "Z - B"}, 0, 1},
  };
  for (const Case& c : cases) {
    Store::get().production.inputs.clear();
    std::vector<std::string> keys;
    for (const std::string& title : c.titles) keys.push_back(addInput("k" + title, "Replay", title).key);
    const InputState* a = replay->inputA();
    const InputState* b = replay->inputB();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->key, keys[static_cast<std::size_t>(c.a)]) << c.titles[0];
    if (c.b < 0)
      EXPECT_FALSE(b);
    else
      EXPECT_EQ(b ? b->key : "", keys[static_cast<std::size_t>(c.b)]) << c.titles[0];
  }
  // A change shows in both.
  replay->editCfg([](ReplaySource& r) { r.quad = true; }, false);
  EXPECT_TRUE(replay->inputA()->source.replay->quad);
  EXPECT_TRUE(replay->inputB()->source.replay->quad);

  // Finding them reaches no other input for writing: the inputs before
  // them keep their revisions, by which the frame plans and the way back
  // skip them.
  Store::get().production.inputs.clear();
  addInput("cam", "Colour", "Camera");
  addInput("ra", "Replay", "Replay");
  addInput("rb", "Replay", "Replay - B");
  const ProductionInputs& inputs = Store::get().production.inputs;
  const std::uint64_t camera = inputs.revision(0);
  const std::uint64_t inputOfA = inputs.revision(1);
  EXPECT_EQ(replay->inputB()->key, "rb");
  EXPECT_EQ(inputs.revision(0), camera);
  EXPECT_EQ(inputs.revision(1), inputOfA) << "finding B reaches A only to compare";
  ASSERT_NE(replay->cfg(), nullptr);
  EXPECT_EQ(inputs.revision(0), camera);
}

TEST_F(ReplayTest, RecordersCapturesSizesAndQueueLimits) {
  addReplay();
  cfg().cameras = {std::string("cam1"), std::nullopt, std::string("Output")};
  cfg().size = "1281x721";
  cfg().audioChannels = "MAB";
  cfg().recordingBuffer = 2;
  replay->syncRecorders();
  EXPECT_EQ(replay->cameraCount(), 3);
  EXPECT_TRUE(replay->recorder(0));
  EXPECT_FALSE(replay->recorder(1));
  EXPECT_TRUE(replay->recorder(2));
  EXPECT_TRUE(replay->recorder(ReplayEngine::kClips));
  EXPECT_EQ(replay->cameraName(0), "1 Camera 1");
  EXPECT_EQ(replay->cameraName(1), "2");
  EXPECT_EQ(replay->cameraName(2), "3 Output");
  EXPECT_EQ(replay->cameraName(16), "Clips");
  EXPECT_EQ(replay->audioRecorder(-1)->tap(), nullptr);  // no audio engine in this test

  run("ReplayStartRecording");
  EXPECT_TRUE(replay->recording());
  engine.setFps(50);
  replay->captureFrame();
  EXPECT_EQ(replay->recorder(0)->queueLimit(), 100u);
  replay->onFrame(1, 50);
  EXPECT_EQ(compositor.asked["replay:0"], std::make_pair(1280, 720));
  EXPECT_EQ(compositor.views["replay:0"].key, "cam1");
  EXPECT_EQ(compositor.views["replay:2"].kind, ViewKind::kOutput);
  ASSERT_TRUE(replay->recorder(0)->waitIdle());
  EXPECT_EQ(replay->recorder(0)->size(), 1u);

  cfg().recordingBuffer = 0;
  replay->captureFrame();
  EXPECT_EQ(replay->recorder(0)->queueLimit(), 6u);

  // Off: the captures go on the next rendered frame.
  run("ReplayStopRecording");
  replay->captureFrame();
  replay->onFrame(2, 50);
  EXPECT_EQ(compositor.released.size(), 2u);

  struct SizeCase {
    const char* text;
    int w;
    int h;
  } sizes[] = {{"1281x721", 1280, 720}, {"none", 1920, 1080}, {"641", 640, 1080}, {"3x3", 2, 2}};
  for (const SizeCase& s : sizes)
    EXPECT_EQ(ReplayEngine::captureSize(s.text), std::make_pair(s.w, s.h)) << s.text;
}

TEST_F(ReplayTest, LowDiskTrimsTheOldestRecordingOrOnlyWarns) {
  addReplay();
  struct Case {
    double end;      // minutes after 10:00 of the last picture
    double cutoff;   // minutes after 10:00 of the first kept picture
  } cases[] = {{5, 4}, {120, 20}};
  double day = 0;  // each case a day later: a cleared camera takes only newer pictures
  for (const Case& c : cases) {
    replay->deleteAll();
    cfg().autoDelete = true;
    auto rec = replay->recorder(0);
    rec->setQueueLimit(100000);
    // One picture a minute.
    for (int m = 0; m <= static_cast<int>(c.end); ++m)
      rec->push(std::vector<std::uint8_t>(64 * 48 * 3 / 2, 90), 64, 48, day + kTen + m * 60000.0);
    ASSERT_TRUE(rec->waitIdle());
    freeBytes = std::int64_t(1500) << 20;
    replay->setRecording(true);
    clock->advance(20000);
    replay->captureFrame();
    ASSERT_TRUE(rec->waitIdle());
    EXPECT_DOUBLE_EQ(rec->firstTime(), day + kTen + c.cutoff * 60000.0) << c.end;
    day += 86400000.0;
  }
  // Without automatic deletion: a warning at most every 10 s, nothing cut.
  cfg().autoDelete = false;
  const double first = replay->recorder(0)->firstTime();
  WarningLog log;
  clock->advance(20000);
  replay->captureFrame();
  replay->captureFrame();
  EXPECT_EQ(log.count("less than 2 GB"), 1);
  EXPECT_DOUBLE_EQ(replay->recorder(0)->firstTime(), first);
}

TEST_F(ReplayTest, TickFollowsLiveCapsStallsAndPlaysAtSpeed) {
  addReplay();
  record(kTen, 50);  // up to 10:00:01.960
  const double end = kTen + 49 * 40.0;
  replay->tick(kTen + 5000);
  EXPECT_DOUBLE_EQ(replay->channels[0].position, end - 40);  // live: 40 ms behind
  EXPECT_DOUBLE_EQ(replay->channels[1].position, end - 40);

  replay->setLive(false);
  replay->seek(kTen + 100);
  replay->channels[0].playing = true;
  replay->setSpeed(5);
  EXPECT_DOUBLE_EQ(cfg().speed, 4.0);
  replay->setSpeed(0.5);
  replay->tick(kTen + 7000);  // a stall of 2 s moves 250 ms at most
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen + 100 + 125);
  // Forward past the recorded end: stays at the end, still playing.
  replay->setSpeed(4);
  for (int i = 1; i <= 5; ++i) replay->tick(kTen + 7000 + 250.0 * i);
  EXPECT_DOUBLE_EQ(replay->channels[0].position, end);
  EXPECT_TRUE(replay->channels[0].playing);

  for (const char* bad : {"nan", "-1", "1e308", "abc"}) {
    run("ReplaySetSpeed", bad);
    EXPECT_FALSE(std::isnan(cfg().speed)) << bad;
    EXPECT_GE(cfg().speed, 0.0) << bad;
    EXPECT_LE(cfg().speed, 4.0) << bad;
  }
  // A speed that is not a number is refused and leaves the speed as it is,
  // where it was taken as 1.
  run("ReplaySetSpeed", "0.5");
  const struct {
    const char* fn;
    const char* value;
    const char* part;  // the part quoted
  } refused[] = {{"ReplaySetSpeed", "abc", "abc"},
                 {"ReplayChangeSpeed", "faster", "faster"},
                 {"ReplayFastForward", "x2", "x2"},
                 // Only a value that reads whole: no other base, nothing after
                 // the number, nothing beyond a double's range.
                 {"ReplaySetSpeed", "0x10", "0x10"},
                 {"ReplaySetSpeed", "1e999", "1e999"},
                 {"ReplayFastForward", "2x", "2x"},
                 {"ReplayChangeSpeed", "0.5abc", "0.5abc"},
                 {"ReplayJumpFrames", "5frames", "5frames"}};
  for (const auto& r : refused)
    EXPECT_EQ(run(r.fn, r.value), std::string("Value is not a number: ") + r.part) << r.fn;
  EXPECT_DOUBLE_EQ(cfg().speed, 0.5);
  // A decimal comma reads as in every other function.
  run("ReplaySetSpeed", "0,25");
  EXPECT_DOUBLE_EQ(cfg().speed, 0.25);
  // A moment to seek to reads whole or is refused, the position kept.
  replay->setLive(false);
  replay->channels[0].position = kTen;
  for (const char* moment : {"abc", "", "12:00", "2026-13-01T10:00:00.000"})
    EXPECT_EQ(run("ReplaySetTimecode", moment),
              std::string("Value is not a date and time (yyyy-MM-ddThh:mm:ss.zzz): ") + moment);
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen);
}

TEST_F(ReplayTest, MarksLastAtLeastHalfASecondAndNumbersGrow) {
  addReplay();
  record(kTen, 100);
  replay->setLive(false);
  replay->channels[0].position = kTen + 1000;
  cfg().preRoll = 2;
  run("ReplayMarkIn");
  ReplayEvent* e = replay->eventById(replay->lastEventId);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->id, 1);
  EXPECT_DOUBLE_EQ(e->inPoint, kTen - 1000);
  EXPECT_EQ(e->outPoint, 0);
  cfg().preRoll = 0;
  replay->channels[0].position = kTen + 1200;
  run("ReplayMarkOut");
  EXPECT_DOUBLE_EQ(replay->eventById(1)->outPoint, kTen + 1200);

  replay->channels[0].position = kTen + 2000;
  run("ReplayMarkIn");
  replay->channels[0].position = kTen + 2200;
  run("ReplayMarkOut");
  EXPECT_DOUBLE_EQ(replay->eventById(2)->outPoint, kTen + 2500);  // 500 ms at least

  // The post-roll runs on past the mark, and past the half-second floor.
  cfg().postRoll = 3;
  replay->channels[0].position = kTen + 3000;
  run("ReplayMarkIn");
  replay->channels[0].position = kTen + 3200;
  run("ReplayMarkOut");
  EXPECT_DOUBLE_EQ(replay->eventById(3)->outPoint, kTen + 6200);
  cfg().postRoll = 0;

  ReplayEvent nine;
  nine.id = 9;
  cfg().events.push_back(nine);
  EXPECT_EQ(replay->addEvent(kTen, kTen + 1, -1), 10);
  EXPECT_EQ(replay->formatId(7), "0007");
  cfg().idDigits = 12;
  EXPECT_EQ(replay->formatId(7), "00000007");
  EXPECT_EQ(ReplayEngine::formatDuration(3723456), "01:02:03.45");
  EXPECT_EQ(ReplayEngine::formatDuration(90061000), "25:01:01.00");
  EXPECT_EQ(ReplayEngine::formatTime(0, true), "--");

  run("ReplayMarkIn");
  run("ReplayMarkCancel");
  EXPECT_FALSE(replay->eventById(11));
}

TEST_F(ReplayTest, ANameThatIsNoReplayFunctionIsNotFound) {
  addReplay();
  FunctionCall call;
  for (const char* name : {"ReplayNoSuchThing", "Cut"}) {
    try {
      replay->run(name, call);
      ADD_FAILURE() << name;
    } catch (const ApiError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Function not found: ") + name);
    }
  }
}

TEST_F(ReplayTest, EventSpeedsCarryForwardAndTheListEndsWithTriggerAndTransition) {
  addReplay();
  record(kTen, 100);
  InputState* replayInput = replay->inputA();
  InputTrigger completed;
  completed.trigger = "OnReplayEventsCompleted";
  completed.function = "ReplayQuadModeOn";
  replayInput->triggers.push_back(completed);
  auto event = [](int id, double in, double out, double speed) {
    ReplayEvent e;
    e.id = id;
    e.camera = 1;
    e.cameras = {1};
    e.inPoint = in;
    e.outPoint = out;
    e.speed = speed;
    return e;
  };
  cfg().events = {event(7, kTen, kTen + 400, 0.5), event(9, kTen + 500, kTen + 100, -1),
                  event(8, kTen + 1000, kTen + 1200, -1)};
  engine.switcher().setPreviewAndActive(kMainMix, std::nullopt, std::string("cam2"));
  cfg().channel = "A";
  run("ReplayPlayEventsByID", "7, x,9,8,");
  ReplayEngine::Channel& a = replay->channels[0];
  ASSERT_TRUE(a.clip);
  EXPECT_EQ(a.clip->eventId, 7);
  EXPECT_DOUBLE_EQ(a.clip->speed, 0.5);
  ASSERT_EQ(a.queue.size(), 1u);
  EXPECT_EQ(a.queue[0].eventId, 8);
  EXPECT_DOUBLE_EQ(a.queue[0].speed, 0.5);
  EXPECT_FALSE(cfg().live);
  EXPECT_EQ(replay->programBeforeReplay, "cam2");
  ASSERT_TRUE(engine.switcher().transitionOf(kMainMix));
  engine.switcher().dropTransitions();
  engine.switcher().setPreviewAndActive(kMainMix, std::nullopt, replayInput->key);

  // Play through: 400 ms at half speed, then 200 ms.
  double now = kTen + 10000;
  replay->tick(now);
  for (int i = 0; i < 100 && a.eventsActive; ++i) replay->tick(now += 100);
  EXPECT_FALSE(a.eventsActive);
  EXPECT_FALSE(a.playing);
  EXPECT_DOUBLE_EQ(a.position, kTen + 1200);
  EXPECT_TRUE(cfg().quad);  // the trigger ran
  EXPECT_TRUE(engine.switcher().transitionOf(kMainMix));  // back to cam2
  EXPECT_TRUE(replay->programBeforeReplay.empty());
}

TEST_F(ReplayTest, WithoutAReplayInputEveryReplayNameFails) {
  for (const char* name : {"ReplayPlay", "ReplayNoSuchThing", "ReplayMarkIn"})
    EXPECT_EQ(run(name), "No Instant Replay input") << name;
  EXPECT_EQ(run("ReplaySelectEvents25"), "No Instant Replay input");
  addReplay();
  EXPECT_EQ(run("ReplayPlay"), "");
  EXPECT_EQ(run("ReplayBCamera16", {}, "A"), "");
  EXPECT_EQ(replay->channels[1].camera, 15);
  EXPECT_EQ(cfg().cameraB, 16);
  EXPECT_NE(run("ReplayMarkInToOutput"), "");
}

TEST_F(ReplayTest, JumpFramesStepsThroughTheIndex) {
  addReplay();
  record(kTen, 10);
  replay->setLive(false);
  cfg().channel = "A";
  replay->channels[0].position = kTen + 80;
  run("ReplayJumpFrames", "1");
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen + 120);
  run("ReplayJumpFrames", "-2");
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen + 40);
  run("ReplayJumpFrames", "-100");
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen);
  replay->channels[0].position = kTen - 5000;
  run("ReplayJumpFrames");
  EXPECT_DOUBLE_EQ(replay->channels[0].position, kTen);
}

}  // namespace
}  // namespace brv::test
