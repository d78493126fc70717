#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "added_lines.h"
#include "app/store.h"
#include "ffmpeg_helpers.h"
#include "outputs/enc/clock.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/shortfall.h"
#include "outputs/manager/test_output.h"
#include "session_helpers.h"
#include "state/api_error.h"
#include "test_support.h"

using brv::Outputs;
using brv::ViewKind;
using brv::test::AddedLines;
using namespace brv::enc;

namespace {

// A compositor stand-in: every capture delivers one flat picture at once.
class FakeCaptures : public brv::out::CaptureSource {
 public:
  std::vector<std::string> captured;
  std::vector<std::string> released;
  int captureAll(const std::string& id, const ViewKind&, int w, int h, int, const PixelCallback& cb,
                 std::int64_t) override {
    captured.push_back(id);
    cb(std::vector<std::uint8_t>(static_cast<size_t>(w * h * 3 / 2), 128), 0);
    return 1;
  }
  void releaseCapture(const std::string& id) override { released.push_back(id); }
  // Pixels handed back by the outputs once no one holds their picture.
  std::shared_ptr<std::atomic<int>> givenBack = std::make_shared<std::atomic<int>>(0);
  PixelReturn pixelReturn(const std::string&) override {
    return [count = givenBack](std::vector<std::uint8_t>&& bytes) { *count += !bytes.empty(); };
  }
};

VideoSpec offVideo() {
  VideoSpec v;
  v.enabled = false;
  return v;
}

AudioSpec offAudio() {
  AudioSpec a;
  a.enabled = false;
  return a;
}

// An entry whose session is made but never started.
Outputs::EntryPtr idleEntry(const std::string& id) {
  auto e = std::make_shared<Outputs::Entry>();
  e->id = id;
  e->name = id;
  VideoSpec v;
  v.width = 64;
  v.height = 64;
  e->session = std::make_shared<Session>(id, v, offAudio(), nullptr, false);
  return e;
}

ViewKind viewOf(int kind, std::string key = "") {
  ViewKind v;
  v.kind = kind;
  v.key = std::move(key);
  return v;
}

}  // namespace

TEST(OutputsManager, IdsCountEverySession) {
  auto& o = Outputs::get();
  EXPECT_EQ(o.objectName(), "brv.outputs");
  // The count is the process's: sessions of earlier tests come first.
  Outputs::EntryPtr last = o.createSession("record", 0, "Out", offVideo(), offAudio(), "", {}, {});
  const std::string prefix = "record-0-";
  ASSERT_EQ(last->id.rfind(prefix, 0), 0u) << last->id;
  const int first = std::stoi(last->id.substr(prefix.size()));
  for (int i = 1; i < 7; ++i) last = o.createSession(i == 6 ? "stream" : "record", 0, "Out", offVideo(), offAudio(), "", {}, {});
  const std::string streamId = "stream-0-" + std::to_string(first + 6);
  EXPECT_EQ(last->id, streamId);
  EXPECT_TRUE(last->group.empty());  // no video: no subscription
  EXPECT_TRUE(o.active("stream", -1));
  EXPECT_TRUE(o.active("stream", 0));
  EXPECT_FALSE(o.active("stream", 1));
  EXPECT_EQ(o.byId(streamId), last);
  EXPECT_EQ(o.byId("nope"), nullptr);
  // Every session fails ("Nothing to encode"), is stopped and reaped.
  ASSERT_TRUE(brv::test::waitFor([&] { return o.entries().empty() && o.stopping().empty(); }));
  const auto& log = o.log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.find("Out error: Nothing to encode") != std::string::npos; }));
}

TEST(OutputsManager, GroupKeys) {
  ViewKind program;
  EXPECT_EQ(Outputs::groupKey(program, 1920, 1080, 2, false), "outputs:1::0:1920x1080:2");
  EXPECT_EQ(Outputs::groupKey(viewOf(ViewKind::kInput, "cam-a1"), 1280, 720, 3, true), "outputs:2:cam-a1:0:1280x720:3:s");
  ViewKind leveled = program;
  leveled.black = 16;
  leveled.white = 235;
  EXPECT_EQ(Outputs::groupKey(leveled, 1920, 1080, 2, false), "outputs:1::0:1920x1080:2:L16-235");
  EXPECT_NE(Outputs::groupKey(leveled, 1920, 1080, 2, false), Outputs::groupKey(program, 1920, 1080, 2, false));
}

TEST(OutputsManager, StartGroupGetsTheSameFirstFrame) {
  std::atomic<std::int64_t> now{1'000'000'000};
  setClockForTesting([&] { return now.load(); });
  auto& o = Outputs::get();
  {
    // Groups and subscriptions earlier tests of the process left behind.
    std::lock_guard lock(o.mutex());
    o.groupsLocked().clear();
    o.pendingLocked().clear();
  }
  auto captures = std::make_shared<FakeCaptures>();
  o.hooks.captures = captures;
  std::vector<Outputs::EntryPtr> take;
  {
    std::lock_guard lock(o.mutex());
    for (int i = 0; i < 3; ++i) {
      auto e = idleEntry("zired-" + std::to_string(i));
      Outputs::PendingSubscription p;
      p.entry = e;
      p.view = viewOf(ViewKind::kInput, "cam-" + std::to_string(i));
      p.width = 64;
      p.height = 64;
      p.format = kFormatNv12;
      p.startGroup = 1;
      p.queuedUs = now;
      o.pendingLocked().push_back(p);
      take.push_back(e);
    }
  }
  take[0]->session->ready = true;
  take[1]->session->ready = true;
  o.onFrame(1, 25);
  // The third is not ready: nobody gets a frame, but the views are captured.
  for (auto& e : take) EXPECT_EQ(e->session->queuedFrames(), 0u);
  EXPECT_EQ(captures->captured.size(), 3u);
  now += 1'500'000;
  take[2]->session->ready = true;
  o.onFrame(2, 25);
  for (auto& e : take) {
    EXPECT_EQ(e->session->queuedFrames(), 1u);
    EXPECT_EQ(e->group.rfind("outputs:2:cam-", 0), 0u);
  }

  // A take whose last session never gets ready starts 2 s after queueing.
  auto late = idleEntry("late");
  {
    std::lock_guard lock(o.mutex());
    Outputs::PendingSubscription p;
    p.entry = late;
    p.width = p.height = 64;
    p.format = kFormatNv12;
    p.startGroup = 2;
    p.queuedUs = now;
    o.pendingLocked().push_back(p);
  }
  now += 2'000'000;
  o.onFrame(3, 25);
  EXPECT_EQ(late->session->queuedFrames(), 0u);
  now += 1;
  o.onFrame(4, 25);
  EXPECT_EQ(late->session->queuedFrames(), 1u);

  // A session stopped before its subscription was made never joins a group.
  auto stopped = idleEntry("stopped");
  {
    std::lock_guard lock(o.mutex());
    Outputs::PendingSubscription p;
    p.entry = stopped;
    p.view = viewOf(ViewKind::kMultiView);
    p.width = p.height = 64;
    p.format = kFormatNv12;
    p.queuedUs = now;
    o.pendingLocked().push_back(p);
  }
  stopped->session->requestStop();
  o.onFrame(5, 25);
  EXPECT_EQ(stopped->session->queuedFrames(), 0u);
  {
    std::lock_guard lock(o.mutex());
    EXPECT_TRUE(o.pendingLocked().empty());
  }

  // Stopped sessions leave their groups; empty groups are released.
  for (auto& e : take) e->session->requestStop();
  late->session->requestStop();
  o.onFrame(6, 25);
  EXPECT_EQ(captures->released.size(), 4u);
  {
    std::lock_guard lock(o.mutex());
    EXPECT_TRUE(o.groupsLocked().empty());
  }
  setClockForTesting(nullptr);
  o.hooks.captures.reset();
}

TEST(OutputsManager, FrameTimesFollowTheGroupClock) {
  auto& o = Outputs::get();
  {
    // The groups of sessions earlier tests subscribed and never stopped.
    std::lock_guard lock(o.mutex());
    o.groupsLocked().clear();
  }
  auto captures = std::make_shared<FakeCaptures>();
  o.hooks.captures = captures;
  auto e = idleEntry("rec");
  o.subscribe(e, ViewKind{}, 64, 64, kFormatNv12, false);
  o.onFrame(10, 25);
  o.onFrame(11, 25);
  EXPECT_EQ(e->session->queuedFrames(), 2u);
  {
    std::lock_guard lock(o.mutex());
    auto& g = o.groupsLocked().begin()->second;
    EXPECT_EQ(g.ticks, 2);
    EXPECT_EQ(g.missed, 0);
  }
  const std::string lines = o.statsLines();
  EXPECT_NE(lines.find("[outputs-stats] []\n"), std::string::npos);
  EXPECT_NE(lines.find("[outputs-capture] outputs:1::0:64x64:2 ticks=2 missed=0\n"), std::string::npos);
  // Stopped, it leaves its group, and the next test finds none.
  e->session->requestStop();
  o.onFrame(12, 25);
  o.hooks.captures.reset();
}

TEST(OutputsManager, RetargetMovesToTheNewView) {
  auto& o = Outputs::get();
  ViewKind current = viewOf(ViewKind::kInput, "in-1");
  o.hooks.viewKind = [&](const std::string&, int) { return current; };
  o.hooks.slotCount = [] { return 8; };
  o.hooks.slotSource = [](int n) { return n == 2 ? std::string("Input 2") : std::string("Output"); };
  VideoSpec v;
  v.width = 64;
  v.height = 64;
  auto e = o.createSession("stream", 0, "Stream 1", v, offAudio(), "", current, {});
  e->viewName = "Output 2";
  {
    std::lock_guard lock(o.mutex());
    o.flushPending();
    o.pendingLocked().clear();
  }
  if (e->group == "pending") o.subscribe(e, current, 64, 64, kFormatNv12, false);
  AddedLines added(o);
  o.retarget();  // nothing changed: no line
  EXPECT_EQ(added.size(), 0u);
  current = viewOf(ViewKind::kInput, "in-2");
  int changed = 0;
  auto c = QObject::connect(&o, &Outputs::sessionsChanged, [&] { ++changed; });
  o.retarget();
  QObject::disconnect(c);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(e->group, "outputs:2:in-2:0:64x64:2");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(added.back().ends_with(" Stream 1: Output 2 now plays Input 2"));
  o.stopEntry(e);
  o.stopEntry(e);
  EXPECT_EQ(std::count(o.stopping().begin(), o.stopping().end(), e), 1);
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  // It never had a picture to send: it ends as a failure.
  EXPECT_TRUE(o.log().back().find("Stream 1 failed: ") != std::string::npos) << o.log().back();
  o.hooks = {};
}

TEST(OutputsManager, LogKeepsAtMost300Lines) {
  auto& o = Outputs::get();
  // Lines until the log holds 300 of this test's own (whatever earlier tests
  // of the process wrote), then one more.
  int n = 0;
  while (n < 300 || o.log().size() != 300) o.addLog("line " + std::to_string(++n));
  o.addLog("line " + std::to_string(++n));
  EXPECT_EQ(o.log().size(), 201u);
  EXPECT_TRUE(o.log().front().ends_with(" line " + std::to_string(n - 200))) << o.log().front();
  EXPECT_TRUE(QRegularExpression(QString("^\\d\\d:\\d\\d:\\d\\d line %1$").arg(n))
                  .match(QString::fromStdString(o.log().back()))
                  .hasMatch());
}

// A session with nothing to encode fails at once: its line names the
// target, as it has no file, and the error that ended it.
TEST(OutputsManager, ReapLineWithoutFile) {
  auto& o = Outputs::get();
  VideoSpec v = offVideo();
  auto e = o.createSession("srt", 0, "SRT Output 1", v, offAudio(), "", {}, {});
  e->target = "srt://127.0.0.1:9000";
  ASSERT_TRUE(brv::test::waitFor([&] { return o.entries().empty() && o.stopping().empty(); }));
  bool found = false;
  for (const auto& l : o.log())
    found =
        found || l.ends_with(
                     "SRT Output 1 failed: srt://127.0.0.1:9000 (00:00:00, 0 frames, 0 dropped, "
                     "0 duplicated): Nothing to encode");
  EXPECT_TRUE(found);
}

TEST(OutputsManager, StatsJson) {
  auto& o = Outputs::get();
  EXPECT_EQ(o.statsJson(), "[]");
  QString viaMeta;
  ASSERT_TRUE(QMetaObject::invokeMethod(&o, "statsJson", Q_RETURN_ARG(QString, viaMeta)));
  EXPECT_EQ(viaMeta, "[]");
  auto tap = std::make_shared<RingTap>(2, 96000);
  o.hooks.addTap = [&](const std::string&, int) { return tap; };
  SinkSpec sink;
  sink.format = "null";
  sink.tag = 2;
  auto e = o.createSession("stream", 0, "Stream 3", offVideo(), AudioSpec{}, "Master", {}, {sink});
  EXPECT_EQ(e->tap, tap);
  ASSERT_TRUE(brv::test::waitFor([&] { return e->session->ready.load(); }));
  const auto list = nlohmann::json::parse(o.statsJson().toStdString());
  ASSERT_EQ(list.size(), 1u);
  std::vector<std::string> keys;
  for (auto& [k, v] : list[0].items()) keys.push_back(k);
  EXPECT_EQ(keys.size(), 23u);
  EXPECT_EQ(list[0]["behind"], false);
  EXPECT_EQ(list[0]["duplicated"], 0);
  EXPECT_EQ(keys.front(), "audio");
  EXPECT_EQ(keys.back(), "target");
  EXPECT_EQ(list[0]["audioEncoder"], "aac");
  ASSERT_EQ(list[0]["sinks"].size(), 1u);
  EXPECT_EQ(list[0]["sinks"][0]["tag"], 2);
  EXPECT_EQ(list[0]["sinks"][0].size(), 12u);
  EXPECT_TRUE(o.streamActive(2));
  EXPECT_EQ(o.sessions()[0].streams, std::vector<int>{2});
  o.stopEntry(e);
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  o.hooks = {};
}

TEST(OutputsManager, HealthLinesAndFlags) {
  auto& o = Outputs::get();
  // What an earlier test's outputs were last seen as goes with them.
  o.applyHealth(std::vector<bool>(5, false), std::vector<bool>(8, false));
  SinkSpec sink;
  sink.format = "null";
  sink.tag = 0;
  auto stream = o.createSession("stream", 0, "Stream 1", offVideo(), offAudio(), "", {}, {sink});
  auto srt = o.createSession("srt", 1, "SRT Output 2", offVideo(), offAudio(), "", {}, {});
  auto srt8 = o.createSession("srt", 7, "SRT Output 8", offVideo(), offAudio(), "", {}, {});
  // Both sessions fail at once; keep them listed by not running the event loop.
  const std::vector<bool> up(5, false), srtNone(8, false);
  std::vector<bool> down(5, false);
  down[0] = true;
  std::vector<bool> srtUp(8, false);
  srtUp[1] = true;
  AddedLines added(o);
  o.applyHealth(down, srtUp);  // never connected: no stream line
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(added.back().ends_with("SRT Output 2: connected"));
  o.applyHealth(up, srtUp);  // connected
  o.applyHealth(down, srtUp);
  EXPECT_TRUE(added.back().ends_with("Stream 1: the connection is lost, reconnecting"));
  const auto n1 = added.size();
  o.applyHealth(up, srtUp);
  o.applyHealth(up, srtUp);
  EXPECT_EQ(added.size(), n1);
  EXPECT_TRUE(brv::Store::get().production.outputStatus.streamingDown[0]);
  o.applyHealth(up, srtUp);
  EXPECT_TRUE(added.back().ends_with("Stream 1: connected again"));
  EXPECT_FALSE(brv::Store::get().production.outputStatus.streamingDown[0]);
  o.applyHealth(up, srtNone);
  EXPECT_TRUE(added.back().ends_with("SRT Output 2: disconnected"));
  // The eighth SRT output is watched too.
  std::vector<bool> eighth(8, false);
  eighth[7] = true;
  o.applyHealth(up, eighth);
  EXPECT_TRUE(added.back().ends_with("SRT Output 8: connected"));
  EXPECT_TRUE(brv::Store::get().production.outputStatus.srtConnected[7]);
  o.stopEntry(srt8);  // stopped by the operator: no line
  const auto n2 = added.size();
  o.applyHealth(up, srtNone);
  EXPECT_EQ(added.size(), n2);

  const auto& st = brv::Store::get().production.outputStatus;
  EXPECT_EQ(st.streaming.size(), 5u);
  EXPECT_TRUE(st.streaming[0]);
  EXPECT_EQ(st.srt.size(), 8u);
  EXPECT_TRUE(st.srt[1]);
  EXPECT_GT(st.streamingStart, 0);
  o.stopEntry(stream);
  o.stopEntry(srt);
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  EXPECT_FALSE(brv::Store::get().production.outputStatus.streaming[0]);
}

// A stream that starts on a slot whose last stream ended while it was down
// (or reconnecting) is not shown down, nor said to be connected again: what
// the health check saw went with the stream it saw.
TEST(OutputsManager, AStreamStartedWhereOneEndedDownStartsUnseen) {
  auto& o = Outputs::get();
  o.applyHealth(std::vector<bool>(5, false), std::vector<bool>(8, false));
  SinkSpec sink;
  sink.format = "null";
  sink.tag = 0;
  const std::vector<bool> up(5, false), srt(8, false);
  std::vector<bool> down(5, false);
  down[0] = true;
  auto first = o.createSession("stream", 0, "Stream 1", offVideo(), offAudio(), "", {}, {sink});
  o.applyHealth(up, srt);
  o.applyHealth(down, srt);  // lost, reconnecting
  ASSERT_TRUE(brv::Store::get().production.outputStatus.streamingDown[0]);
  o.stopEntry(first);  // stopped before the next health check
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));

  AddedLines added(o);
  auto second = o.createSession("stream", 0, "Stream 1", offVideo(), offAudio(), "", {}, {sink});
  o.refreshFlags();
  EXPECT_FALSE(brv::Store::get().production.outputStatus.streamingDown[0]);
  o.applyHealth(up, srt);
  EXPECT_FALSE(brv::Store::get().production.outputStatus.streamingDown[0]);
  EXPECT_FALSE(added.has("connected again")) << added.text();
  o.applyHealth(down, srt);
  EXPECT_TRUE(added.has("Stream 1: the connection is lost, reconnecting")) << added.text();
  o.stopEntry(second);
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  o.applyHealth(up, srt);
}

TEST(OutputsManager, AnEncoderFallingBehindIsLoggedAndFlagged) {
  auto& o = Outputs::get();
  auto rec = o.createSession("record", 0, "Recording", offVideo(), offAudio(), "", {}, {});
  auto status = [] { return brv::Store::get().production.outputStatus.encoderBehind; };
  EXPECT_FALSE(status());
  AddedLines added(o);
  o.applyLag({{rec->id, 1200}});
  EXPECT_TRUE(status());
  ASSERT_EQ(added.size(), 1u);
  EXPECT_TRUE(added.back().ends_with(
      "Recording: the encoder is falling behind (pictures wait 1200 ms); the "
      "monitors are drawn less often until it catches up"))
      << added.back();
  o.applyLag({{rec->id, 3000}});  // still behind: said once
  EXPECT_EQ(added.size(), 1u);
  o.applyLag({});
  EXPECT_FALSE(status());
  EXPECT_TRUE(o.log().back().ends_with("Recording: the encoder keeps up again"));
  // A session that ends while behind takes the flag with it.
  o.applyLag({{rec->id, 900}});
  EXPECT_TRUE(status());
  o.stopEntry(rec);
  o.refreshFlags();
  EXPECT_FALSE(status());
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
}

TEST(OutputsManager, MultiviewGroupsCountTheirCaptures) {
  auto& o = Outputs::get();
  int count = 0;
  o.hooks.multiviewCaptures = [&](int delta) { count = std::max(0, count + delta); };
  auto e = idleEntry("mv");
  ViewKind mv;
  mv.kind = ViewKind::kMultiView;
  o.subscribe(e, mv, 64, 64, kFormatNv12, false);
  o.subscribe(idleEntry("mv2"), mv, 64, 64, kFormatNv12, false);  // the same group
  EXPECT_EQ(count, 1);
  e->session->requestStop();
  o.onFrame(1, 30);  // the other subscriber is gone too: released
  brv::test::processPending();
  EXPECT_EQ(count, 0);
  o.hooks = {};
}

TEST(OutputsManager, TestOutputFunctions) {
  auto& o = Outputs::get();
  int num = 0, den = 0;
  brv::fpsRational(29.97, &num, &den);
  EXPECT_EQ(num * 1000 + den, 30000 * 1000 + 1001);
  brv::fpsRational(50, &num, &den);
  EXPECT_EQ(num * 1000 + den, 50 * 1000 + 1);
  brv::FunctionCall other;
  EXPECT_FALSE(brv::handleTestOutput(o, "StartRecording", other, 30));
  brv::FunctionCall bad;
  bad["Value"] = "not json";
  EXPECT_THROW(brv::handleTestOutput(o, "__StartTestOutput", bad, 30), brv::ApiError);

  QTemporaryDir dir;
  brv::FunctionCall start;
  start["Value"] = nlohmann::json{{"view", "Output"}, {"size", "640x360"}, {"codec", "h264"},
                                  {"url", QDir(dir.path()).filePath("t.mp4").toStdString()}, {"format", "mp4"}}
                       .dump();
  ASSERT_TRUE(brv::handleTestOutput(o, "__StartTestOutput", start, 30));
  auto tests = o.entriesOf("test");
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0]->resolution, "640x360");
  EXPECT_EQ(tests[0]->session->video().fpsNum, 30);
  EXPECT_EQ(tests[0]->group, "pending");
  ASSERT_TRUE(brv::handleTestOutput(o, "__StopTestOutput", {}, 30));
  EXPECT_TRUE(o.entriesOf("test").empty());
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  // Stopped before a picture reached it: it wrote none, so it failed.
  EXPECT_TRUE(o.log().back().find("Test Output 1 failed: ") != std::string::npos) << o.log().back();
}

TEST(OutputsManager, RecordsThroughACaptureGroup) {
  // The whole road: a capture group fed by the frame hook, a session, a file
  // sink, the reap line; then ffprobe reads the file.
  std::atomic<std::int64_t> now{5'000'000'000};
  setClockForTesting([&] { return now.load(); });
  auto& o = Outputs::get();
  auto captures = std::make_shared<FakeCaptures>();
  o.hooks.captures = captures;
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("rec.mp4").toStdString();
  VideoSpec v;
  v.width = 320;
  v.height = 180;
  v.fpsNum = 30;
  v.fpsDen = 1;
  v.queueDepth = 100;
  SinkSpec sink;
  sink.url = path;
  sink.format = "mp4";
  auto e = o.createSession("record", 0, "Recording", v, offAudio(), "", ViewKind{}, {sink});
  e->file = path;
  ASSERT_TRUE(brv::test::waitFor([&] { return e->session->ready.load(); }));
  for (int f = 0; f < 90; ++f) {
    o.onFrame(f, 30);
    now += 33333;
  }
  EXPECT_EQ(e->group, "outputs:1::0:320x180:2");
  ASSERT_TRUE(brv::test::pollUntil([&] { return e->session->queuedFrames() == 0; }));
  o.stopEntry(e);
  ASSERT_TRUE(brv::test::waitFor([&] { return o.stopping().empty(); }));
  const std::string last = o.log().back();
  // The duration is wall time, which a busy machine stretches past a second.
  EXPECT_NE(last.find("Recording finished: " + path + " (00:00:0"), std::string::npos) << last;
  EXPECT_NE(last.find(", 90 frames, 0 dropped, "), std::string::npos) << last;
  EXPECT_TRUE(last.ends_with(" MB, libx264)")) << last;
  // Every picture's pixels went back to the capture once encoded, but the
  // last one's, which the session keeps to repeat while it lives.
  EXPECT_TRUE(brv::test::waitFor([&] { return captures->givenBack->load() == 89; }))
      << captures->givenBack->load();
  const QStringList rows = brv::test::ffprobe({"-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                                               "-of", "csv=p=0", QString::fromStdString(path)})
                               .split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 90);
  for (int i = 0; i < rows.size(); ++i) {
    const QStringList f = rows[i].split(',');
    EXPECT_NEAR(f[0].toDouble(), i / 30.0, 1e-3) << i;
    EXPECT_EQ(f[1].startsWith('K'), i % 60 == 0) << i;
  }
  setClockForTesting(nullptr);
  o.hooks = {};
}

// An output fails on no picture, or on under half of the pictures it was
// given (at most what its time holds at its rate) once that is a second's
// or more; one fed slower than its rate that wrote what it got did not, and
// the show's lag is said instead.
TEST(OutputsManager, AnOutputIsJudgedByWhatItWasGiven) {
  struct Case {
    std::int64_t given, written;
    double ms, showFps;
    std::string reason, lag;
  };
  const std::vector<Case> cases = {
      {0, 0, 4000, 25, "no picture was written in 00:00:04: none reached it", ""},
      {0, 0, 200, 25, "no picture was written in 00:00:00: none reached it", ""},
      {100, 0, 4000, 25,
       "no picture was written in 00:00:04 of the 100 it was given: the encoder did not keep up",
       ""},
      {100, 11, 4000, 25,
       "only 11 of the 100 pictures it was given in 00:00:04 were written: the encoder did not "
       "keep up",
       ""},
      // The show at 50 into an output at 25: half of them are left out by design.
      {200, 100, 4000, 50, "", ""},
      {200, 40, 4000, 50,
       "only 40 of the 200 pictures it was given in 00:00:04 were written: the encoder did not "
       "keep up",
       ""},
      {100, 100, 4000, 25, "", ""},
      {5, 5, 900, 25, "", ""},  // under a second's pictures: too short to judge
      // A show that fell behind its rate: not a failure.
      {10, 10, 4000, 25, "",
       "the show made only 10 pictures in 00:00:04 (2.5 a second of its 25); 10 of them were "
       "written, each held "
       "until the next"},
      {20, 12, 4000, 25, "",
       "the show made only 20 pictures in 00:00:04 (5.0 a second of its 25); 12 of them were "
       "written, each held "
       "until the next"},
      // A show slower than the output's rate gives it all its pictures.
      {100, 100, 4000, 30, "", ""},
      {40, 40, 4000, 10, "", ""},
  };
  for (const Case& c : cases) {
    const brv::out::PictureCount count{c.given, c.written, c.ms, 25};
    EXPECT_EQ(brv::out::pictureShortfall(count), c.reason)
        << c.written << " of " << c.given << " in " << c.ms;
    EXPECT_EQ(brv::out::showLag(count, c.showFps), c.lag)
        << c.written << " of " << c.given << " in " << c.ms;
  }
}
