// The as-run log on a manual clock and a pinned time zone: timecode, the
// event list, the daily files, the watcher, the queries and the exports.
#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <thread>

#include "app/later_answer.h"
#include "app/module_ext.h"
#include "app/paths.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/switching/switcher.h"
#include "free_port.h"
#include "insight/asrun/asrun_daily.h"
#include "insight/asrun/asrun_files.h"
#include "insight/asrun/asrun_log.h"
#include "insight/asrun/timecode.h"
#include "insight/insight_module.h"
#include "net/http/http_server.h"
#include "state/api_error.h"
#include "state/api_refusal.h"
#include "state/defaults.h"
#include "test_support.h"

namespace brv::asrun {
namespace {

// 2026-06-01 12:00:00 in Berlin (summer time, UTC+2).
constexpr std::int64_t kNoon = 1780308000000;

class AsRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    Paths::setDataDirOverride(dir.filePath("data"));
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Store::get().settings.recording.folder = dir.filePath("rec").toStdString();
    engine = std::make_unique<Engine>();
    auto owned = std::make_unique<ManualClock>(0, kNoon);
    clock = owned.get();
    engine->setClock(std::move(owned));
    engine->setFps(25);
    log.setEngine(engine.get());
    Log::get() = Log();  // the process's log: no events or markers of earlier tests
  }
  void TearDown() override {
    Log::waitForDaily();  // the daily files are written before their folder goes
    Log::get() = Log();   // forgets this test's engine, which goes with the fixture
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    test::processPending();
  }

  std::string addInput(int number, const std::string& title) {
    InputState in = defaultInput("Colour", number, title);
    Store::get().production.inputs.push_back(in);
    return in.key;
  }
  void advance(double ms) { clock->setWallMs(clock->wallMs() + static_cast<std::int64_t>(ms)); }
  void setOption(const char* key, const nlohmann::json& value) {
    nlohmann::json blob = settingsExt("asrun");
    if (!blob.is_object()) blob = nlohmann::json::object();
    blob[key] = value;
    setSettingsExt("asrun", blob);
  }
  Event programEvent(double time, const std::string& key, const std::string& effect = "Cut",
                     double ms = 0) {
    Event e;
    e.kind = Kind::Program;
    e.event = "Program";
    e.on = true;
    e.time = time;
    e.effect = effect;
    e.transitionMs = ms;
    log.fill(e, key);
    return e;
  }

  QTemporaryDir dir;
  std::unique_ptr<Engine> engine;
  ManualClock* clock = nullptr;
  Log log;
};

TEST_F(AsRunTest, TimecodeTable) {
  struct Case {
    std::int64_t frames;
    double fps;
    bool drop;
    const char* text;
  };
  const Case cases[] = {
      {framesAt(3723500, 25), 25, false, "01:02:03:13"},
      {framesAt(20, 25), 25, false, "00:00:00:01"},
      {framesAt(-500, 25), 25, false, "00:00:00:00"},
      {framesAt(100.0 * 3600000, 25), 25, false, "100:00:00:00"},
      {1800, 29.97, true, "00:01:00;02"},
      {1799, 29.97, true, "00:00:59;29"},
      {17982, 29.97, true, "00:10:00;00"},
      {3600, 59.94, true, "00:01:00;04"},
      {1800, 30, true, "00:01:00:00"},
      {1800, 0, false, "00:01:00:00"},  // rate 0 means 29.97, non-drop
      {1800, 1, true, "00:01:00;02"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timecodeText(c.frames, c.fps, c.drop), c.text) << c.frames << " @ " << c.fps;
  engine->setFps(0);
  EXPECT_DOUBLE_EQ(log.fps(), 29.97);
}

TEST_F(AsRunTest, PushKeepsTimeOrderTrimsAndFindsRecordings) {
  setOption("dailyCsv", false);
  Event a, b, c;
  a.time = 1000, a.event = "a";
  b.time = 1000, b.event = "b";
  c.time = 500, c.event = "c";
  log.push(a);
  log.push(b);
  log.push(c);
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].event, "c");
  EXPECT_EQ(log.events[1].event, "a");
  EXPECT_EQ(log.events[2].event, "b");

  log.recordings.push_back({10000, 20000});
  Event in, out;
  in.time = 20001;
  out.time = 20002;
  log.push(in);
  log.push(out);
  EXPECT_TRUE(log.events[3].recording);
  EXPECT_EQ(log.events[3].origin, 10000);
  EXPECT_FALSE(log.events[4].recording);

  log.events.clear();
  for (int i = 0; i < 100001; ++i) {
    Event e;
    e.time = 30000 + i;
    log.push(e);
  }
  EXPECT_EQ(log.events.size(), 90001u);
  EXPECT_EQ(log.events.front().time, 30000 + 10000);
  EXPECT_EQ(log.events.back().id, static_cast<std::int64_t>(log.nextId - 1));
}

// The daily file holds at most its bound; a remote caller's lines stop
// earlier, and where they would leave less than the remote callers' floor
// free, while the operator's still go in. The list in memory keeps its
// bound in bytes, dropping the oldest events.
TEST_F(AsRunTest, TheDailyFileAndTheListKeepTheirBoundsInBytes) {
  static Log* marking = nullptr;
  marking = &log;
  static const bool registered = [] {
    FunctionDef mark;
    mark.name = "AsRunTestMark";
    mark.owner = "test";
    mark.parameters = {"Value"};
    mark.handler = [](Engine&, const CallArgs& args) {
      marking->addMarker(args.call.get("Value"));
    };
    registerFunctions("Test", {mark});
    return true;
  }();
  ASSERT_TRUE(registered);
  const auto remoteMarker = [&](const std::string& text) {
    engine->functions().execute(makeCall("AsRunTestMark", "", text), CallOrigin::Tcp);
  };
  const QString folder = dir.filePath("data/asrun");
  const QString path = folder + "/asrun-2026-06-01.csv";
  const std::string text(4000, 'm');
  // The daily file as its writer left it once it wrote every line given.
  const auto size = [&] {
    Log::waitForDaily();
    return QFileInfo(path).size();
  };
  const auto read = [&] {
    Log::waitForDaily();
    return test::readFile(path);
  };

  // A file near the remote callers' bound (left sparse, taking no disk).
  ASSERT_TRUE(QDir().mkpath(folder));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(Log::kRemoteDailyBytes - 1000));
  file.close();
  remoteMarker(text);
  EXPECT_EQ(size(), Log::kRemoteDailyBytes - 1000);
  EXPECT_EQ(log.events.back().details, text);
  log.addMarker(text);
  EXPECT_GT(size(), Log::kRemoteDailyBytes);
  ASSERT_TRUE(QFile::resize(path, Log::kMaxDailyBytes - 1000));
  log.addMarker(text);
  EXPECT_EQ(size(), Log::kMaxDailyBytes - 1000);

  // Below the floor a remote caller's line is not written; the operator's is.
  ASSERT_TRUE(QFile::remove(path));
  const qint64 free = QStorageInfo(folder).bytesAvailable();
  Store::get().settings.web.remoteFreeSpaceMB = static_cast<int>(free / 1000000 + 1000);
  remoteMarker("remote");
  Log::waitForDaily();
  EXPECT_FALSE(QFile::exists(path));
  log.addMarker("operator");
  EXPECT_TRUE(read().contains(",Marker,,,operator,"));
  Store::get().settings.web.remoteFreeSpaceMB = 0;
  remoteMarker("remote");
  EXPECT_TRUE(read().contains(",Marker,,,remote,"));

  // 36 MB of events in memory: the oldest go, the newest stay.
  setOption("dailyCsv", false);
  const std::string large(40000, 'e');
  for (int i = 0; i < 900; ++i) log.addMarker(large + std::to_string(i));
  std::size_t held = 0;
  for (const Event& e : log.events)
    held += sizeof(Event) + e.event.size() + e.title.size() + e.details.size() + e.effect.size() +
            e.inputKey.size();
  EXPECT_LE(held, Log::kMaxEventBytes);
  EXPECT_LT(log.events.size(), 900u);
  EXPECT_EQ(log.events.back().details, large + "899");
}

// A disk that holds the daily file's writer: the operator's long lines go
// on queueing past the writer's bound without the GUI thread waiting for
// it; a remote caller's call is then turned away at its door, nothing of it
// run; once the writer goes every line is in the file, none past a line's
// bound.
TEST_F(AsRunTest, AHeldDailyWriterKeepsTheGuiThreadFromWaitingAndLosesNoLine) {
  ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
  insight::initAsRun(context);
  Log& live = Log::get();
  struct Hold {
    std::mutex lock;
    std::condition_variable changed;
    bool held = true;
    bool overran = false;  // the writer went by itself, after its patience
    std::chrono::steady_clock::time_point patience =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
  };
  auto hold = std::make_shared<Hold>();
  DailyWriter::setLineFault([hold] {
    std::unique_lock lock(hold->lock);
    if (!hold->changed.wait_until(lock, hold->patience, [&] { return !hold->held; })) {
      hold->overran = true;
      hold->held = false;
    }
  });
  const auto letGo = [hold] {
    {
      std::lock_guard lock(hold->lock);
      hold->held = false;
    }
    hold->changed.notify_all();
    DailyWriter::setLineFault({});
  };
  const auto goes = qScopeGuard(letGo);

  // Lines of about 8 KB, twice as many as the bound holds once cut.
  const std::string text(8000, 'x');
  const std::size_t lines = 2 * DailyWriter::kBoundBytes / Log::kMaxDailyLineBytes;
  for (std::size_t i = 0; i < lines; ++i) live.addMarker(std::to_string(i) + ":" + text);
  {
    std::lock_guard lock(hold->lock);
    EXPECT_FALSE(hold->overran) << "the GUI thread waited for the writer";
    EXPECT_TRUE(hold->held);
  }
  EXPECT_TRUE(DailyWriter::get().full());
  const std::size_t events = live.events.size();
  try {
    engine->functions().execute(makeCall("AddMarker", "", "remote"), CallOrigin::Tcp);
    ADD_FAILURE() << "a remote call ran while the writer was behind";
  } catch (const ApiBusy& busy) {
    EXPECT_STREQ(busy.what(), kDailyWriterBusy);
  }
  EXPECT_EQ(live.events.size(), events);
  live.addMarker("operator");  // the operator's own still goes in

  letGo();
  Log::waitForDaily();
  EXPECT_FALSE(DailyWriter::get().full());
  engine->functions().execute(makeCall("AddMarker", "", "remote"), CallOrigin::Tcp);
  Log::waitForDaily();
  QList<QByteArray> written;  // the markers' lines, in the order logged
  for (const QByteArray& line :
       test::readFile(dir.filePath("data/asrun/asrun-2026-06-01.csv")).split('\n'))
    if (line.contains(",Marker,")) written << line;
  ASSERT_EQ(written.size(), static_cast<qsizetype>(lines + 2));  // and the operator's, the remote
  for (std::size_t i = 0; i < lines; ++i) {
    const QByteArray& line = written[static_cast<qsizetype>(i)];
    EXPECT_LE(line.size() + 1, static_cast<qsizetype>(Log::kMaxDailyLineBytes)) << i;
    EXPECT_TRUE(line.contains(",Marker,,," + QByteArray::number(qulonglong(i)) + ":xxx")) << i;
    EXPECT_TRUE(line.contains("x\u2026,")) << i;
  }
  EXPECT_TRUE(written[static_cast<qsizetype>(lines)].contains(",Marker,,,operator,"));
  EXPECT_TRUE(written[static_cast<qsizetype>(lines + 1)].contains(",Marker,,,remote,"));
}

TEST_F(AsRunTest, DailyFilesQuoteFieldsAndSplitAtLocalMidnight) {
  // 2026-06-01 23:59:59.950 and 2026-06-02 00:00:00.010, Berlin time.
  const double late = 1780351199950, early = 1780351200010;
  log.sessionStart = late;
  Event e;
  e.time = late;
  e.event = "Program";
  e.title = "Cam \"A\"";
  e.details = "one, two\nthree";
  e.effect = "Fade";
  e.transitionMs = 1000;
  log.push(e);
  Event f;
  f.time = early;
  f.event = "Plain";
  log.push(f);
  Log::waitForDaily();
  const QString folder = dir.filePath("data/asrun");
  const QByteArray first = test::readFile(folder + "/asrun-2026-06-01.csv");
  const QByteArray second = test::readFile(folder + "/asrun-2026-06-02.csv");
  const QByteArray header =
      "Date,Time,Timecode,Event,Input Number,Input,Details,Effect,Transition (ms),Recording\n";
  ASSERT_TRUE(first.startsWith(header)) << first.toStdString();
  ASSERT_TRUE(second.startsWith(header)) << second.toStdString();
  EXPECT_TRUE(first.contains(
      "2026-06-01,23:59:59.950,00:00:00:00,Program,,\"Cam \"\"A\"\"\",\"one, two three\",Fade,"
      "1000,0\n"))
      << first.toStdString();
  EXPECT_TRUE(second.contains("2026-06-02,00:00:00.010,00:00:00:02,Plain,,,,,,0\n"))
      << second.toStdString();
  EXPECT_EQ(csvField("bare"), "bare");
}

TEST_F(AsRunTest, MarkersAndClear) {
  setOption("dailyCsv", false);
  const std::string cam1 = addInput(1, "Cam 1");
  const std::string cam2 = addInput(2, "Cam 2");
  Store::get().production.active = cam1;
  EXPECT_EQ(log.addMarker("\tCam 1\n"), " Cam 1 ");
  EXPECT_EQ(log.addMarker(""), "Marker 2");
  EXPECT_EQ(log.flashText(), "Marker 2");
  advance(2000);
  EXPECT_EQ(log.flashText(), "");
  EXPECT_EQ(log.events.back().title, "Cam 1");

  log.overlayOn[0] = log.overlayOn[2] = true;
  log.overlayKeys[0] = cam2;
  log.overlayKeys[2] = cam1;
  const std::uint64_t next = log.nextId;
  log.clear();
  ASSERT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.events[0].event, "Log Cleared");
  EXPECT_EQ(log.events[1].event, "Program");
  EXPECT_EQ(log.events[1].title, "Cam 1");
  EXPECT_EQ(log.events[2].event, "Overlay 1 In");
  EXPECT_EQ(log.events[3].event, "Overlay 3 In");
  EXPECT_EQ(log.events[0].id, static_cast<std::int64_t>(next));
  for (const Event& e : log.events) EXPECT_EQ(e.time, log.sessionStart);
}

// Clearing a log that holds nothing, or nothing new since it was cleared,
// changes nothing and says so; a marker since makes the next clear act.
TEST_F(AsRunTest, ClearingWhatHoldsNothingNewSaysSo) {
  setOption("dailyCsv", false);
  ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
  insight::initAsRun(context);
  Log& live = Log::get();
  live.events.clear();
  const struct {
    bool marker;  // one is added before the call
    const char* answer;
  } rows[] = {{false, "Nothing changed: the As-Run Log is empty"},
              {true, ""},
              {false, "Nothing changed: the As-Run Log holds nothing new since it was cleared"},
              {true, ""}};
  for (const auto& r : rows) {
    if (r.marker) live.addMarker("m");
    EXPECT_EQ(engine->functions().execute(FunctionCall("AsRunLogClear")), r.answer) << r.marker;
    if (!live.events.empty()) {
      EXPECT_EQ(live.events.front().event, "Log Cleared") << r.marker;
    }
  }
}

TEST_F(AsRunTest, WatcherDebouncesAndStampsRecordingsTransitionsAndFades) {
  setOption("dailyCsv", false);
  const std::string cam1 = addInput(1, "Cam 1");
  const std::string cam2 = addInput(2, "Cam 2");
  ProductionState& p = Store::get().production;
  p.active = cam1;
  log.sessionStart = log.now();
  log.poll();  // primes
  ASSERT_EQ(log.events.size(), 2u);

  // A recording whose start the outputs stamped 3 s ago keeps that stamp;
  // one 6 s ago is too far off and takes the poll's time.
  p.outputStatus.recording = true;
  p.outputStatus.recordingStart = log.now() - 3000;
  log.poll();
  ASSERT_EQ(log.recordings.size(), 1u);
  EXPECT_EQ(log.recordings[0].start, log.now() - 3000);

  // A 100 ms drop-out logs nothing.
  const std::size_t before = log.events.size();
  p.outputStatus.recording = false;
  advance(40);
  log.poll();
  advance(60);
  log.poll();
  p.outputStatus.recording = true;
  advance(40);
  log.poll();
  EXPECT_EQ(log.events.size(), before);

  // A real stop is stamped at the first poll that saw it.
  p.outputStatus.recording = false;
  advance(40);
  const double stoppedAt = log.now();
  log.poll();
  advance(200);
  log.poll();
  EXPECT_EQ(log.events.back().event, "Recording Stopped");
  EXPECT_EQ(log.events.back().time, stoppedAt);

  p.outputStatus.recording = true;
  p.outputStatus.recordingStart = log.now() - 6000;
  log.poll();
  EXPECT_EQ(log.recordings.back().start, log.now());

  // A 1 s transition is stamped at its start.
  p.transitionActive = true;
  advance(40);
  const double fadeStart = log.now();
  log.poll();
  advance(1000);
  p.active = cam2;
  p.transitionActive = false;
  log.poll();
  const Event& program = log.events.back();
  EXPECT_EQ(program.event, "Program");
  EXPECT_EQ(program.title, "Cam 2");
  EXPECT_EQ(program.time, fadeStart);
  EXPECT_EQ(program.transitionMs, 1000);
  EXPECT_EQ(program.effect, "Fade");

  // A fade to black of 0 ms is logged as 1 ms.
  Store::get().settings.options.ftbDuration = 0;
  p.fadeToBlack = true;
  advance(40);
  log.poll();
  EXPECT_EQ(log.events.back().event, "Fade To Black On");
  EXPECT_EQ(log.events.back().transitionMs, 1);
}

TEST_F(AsRunTest, TransitionsKeepTheirAskedLengthUnlessACutEndsThemEarly) {
  // The watcher sees a transition a poll after it began; its length is the
  // one it was asked for when it ran to its end, and the time it ran (to the
  // poll that saw the new program) when a cut to its target ended it. The
  // exports count frames from that length.
  struct Case {
    double fps;
    double cutAtMs;  // 0: runs to its end
    double loggedMs;
    const char* dissolve;       // the EDL's dissolve line up to its frames
    const char* crossDissolve;  // the FCPXML transition's duration
  };
  const Case cases[] = {
      {25, 0, 1000, "002  CAM2     V     D    025 ", "duration=\"25/25s\""},
      {30000.0 / 1001, 0, 1000, "002  CAM2     V     D    030 ", "duration=\"30030/30000s\""},
      {25, 400, 400, "002  CAM2     V     D    010 ", "duration=\"10/25s\""},
  };
  setOption("dailyCsv", false);
  const std::string cam1 = addInput(1, "Cam 1");
  const std::string cam2 = addInput(2, "Cam 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cutAtMs > 0 ? "cut short" : std::to_string(c.fps));
    ProductionState& p = Store::get().production;
    p.active = cam1;
    p.preview = cam2;
    engine->setFps(c.fps);
    Log watcher;
    watcher.setEngine(engine.get());
    watcher.sessionStart = watcher.now();
    // A take of both cameras, so that the FCPXML dissolves between assets.
    watcher.takes.push_back({watcher.sessionStart, 0, {{cam1, "/t/1.mp4"}, {cam2, "/t/2.mp4"}}});
    watcher.poll();  // primes
    clock->advance(10000);
    engine->switcher().transition(kMainMix, "Fade", 1000, std::nullopt);
    clock->advance(40);
    watcher.poll();
    if (c.cutAtMs > 0) {
      clock->advance(c.cutAtMs - 40);
      engine->switcher().cut(kMainMix, cam2);
    } else {
      clock->advance(1000 - 40);
      engine->switcher().stepTransitions(engine->now());
    }
    ASSERT_EQ(p.active, cam2);
    ASSERT_FALSE(p.transitionActive);
    watcher.poll();
    const Event& program = watcher.events.back();
    ASSERT_EQ(program.event, "Program");
    EXPECT_EQ(program.transitionMs, c.loggedMs);
    clock->advance(10000);
    const std::string edl = watcher.edl(Range::WholeSession);
    EXPECT_NE(edl.find(c.dissolve), std::string::npos) << edl;
    char csv[32];
    std::snprintf(csv, sizeof csv, ",Fade,%.0f,", c.loggedMs);
    EXPECT_NE(watcher.csv().find(csv), std::string::npos) << watcher.csv();
    const std::string fcpxml = watcher.fcpxml(Range::WholeSession);
    const auto transition = fcpxml.find("<transition name=\"Cross Dissolve\"");
    ASSERT_NE(transition, std::string::npos) << fcpxml;
    EXPECT_NE(
        fcpxml.substr(transition, fcpxml.find('>', transition) - transition).find(c.crossDissolve),
        std::string::npos)
        << fcpxml;
  }
}

// What went to air, as the switcher made it, against frames of 40 ms: each
// transition logs its own target, when it began and how long it really ran,
// however a cut ends it; an input put in place of the one on air is logged.
TEST_F(AsRunTest, TheProgramIsLoggedFromTheSwitchersOwnChanges) {
  setOption("dailyCsv", false);
  struct Logged {
    const char* title;
    const char* effect;
    double ms;  // transition length
    double at;  // ms after the case began
  };
  struct Driver {
    Engine& engine;
    ManualClock& clock;
    Log& log;
    void frames(double ms) {
      for (double t = 0; t < ms; t += 40) {
        clock.advance(40);
        engine.switcher().stepTransitions(engine.now());
        log.poll();
      }
    }
    void fade(const std::string& to) { engine.switcher().transition(kMainMix, "Fade", 1000, to); }
    void cut(const std::optional<std::string>& to) { engine.switcher().cut(kMainMix, to); }
  };
  struct Case {
    const char* name;
    std::function<void(Driver&, const std::vector<std::string>&)> play;
    std::vector<Logged> logged;
  };
  const std::vector<Case> cases = {
      {"a fade that runs to its end, completed a frame late",
       [](Driver& d, const auto& k) {
         d.fade(k[1]);
         d.frames(1200);
       },
       {{"Cam 2", "Fade", 1000, 0}}},
      {"a fade cut short by a cut to its own target",
       [](Driver& d, const auto& k) {
         d.fade(k[1]);
         d.frames(400);
         d.cut(k[1]);
         d.frames(200);
       },
       {{"Cam 2", "Fade", 400, 0}}},
      {"a cut to another input during a fade",
       [](Driver& d, const auto& k) {
         d.fade(k[1]);
         d.frames(480);
         d.cut(k[2]);
         d.frames(200);
       },
       {{"Cam 2", "Fade", 480, 0}, {"Cam 3", "Cut", 0, 480}}},
      {"a fade undone by the Cut button (back to the old program)",
       [](Driver& d, const auto& k) {
         d.fade(k[1]);
         d.frames(600);
         d.cut(std::nullopt);
         d.frames(200);
       },
       {{"Cam 2", "Fade", 600, 0}, {"Cam 1", "Cut", 0, 600}}},
      {"the T-bar pulled across in 720 ms",
       [](Driver& d, const auto&) {
         d.engine.switcher().setTbar(kMainMix, 0.5);
         d.frames(720);
         d.engine.switcher().setTbar(kMainMix, 1.0);
         d.frames(200);
       },
       {{"Cam 2", "Fade", 720, 0}}},
      {"a new input put in place of the one on air",
       [](Driver& d, const auto& k) {
         d.frames(80);
         InputSource red;
         red.colour = "#FF0000";
         d.engine.inputList().replace(k[0], "Colour", red, "Red", {}, false);
         d.frames(200);
       },
       {{"Red", "Cut", 0, 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store::get().production = ProductionState();
    const std::vector<std::string> keys = {addInput(1, "Cam 1"), addInput(2, "Cam 2"),
                                           addInput(3, "Cam 3")};
    ProductionState& p = Store::get().production;
    p.active = keys[0];
    p.preview = keys[1];
    // The log outlives its engine: the engine's signals and lists go first.
    Log watcher;
    auto owned = std::make_unique<Engine>();
    auto clockOwned = std::make_unique<ManualClock>(0, kNoon);
    ManualClock& manual = *clockOwned;
    owned->setClock(std::move(clockOwned));
    owned->setFps(25);
    watcher.setEngine(owned.get());
    watcher.start();
    const std::size_t primed = watcher.events.size();
    const double begin = watcher.now();
    Driver driver{*owned, manual, watcher};
    c.play(driver, keys);
    std::vector<const Event*> programs;
    for (std::size_t i = primed; i < watcher.events.size(); ++i)
      if (watcher.events[i].kind == Kind::Program) programs.push_back(&watcher.events[i]);
    std::string seen;
    for (const Event* e : programs)
      seen += " | " + e->title + " " + e->details + " at " +
              std::to_string(std::lround(e->time - begin));
    std::printf("%s:%s\n", c.name, seen.c_str());
    EXPECT_EQ(programs.size(), c.logged.size());
    for (std::size_t i = 0; i < std::min(programs.size(), c.logged.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(programs[i]->title, c.logged[i].title);
      EXPECT_EQ(programs[i]->effect, c.logged[i].effect);
      EXPECT_EQ(programs[i]->transitionMs, c.logged[i].ms);
      EXPECT_EQ(programs[i]->time - begin, c.logged[i].at);
    }
    owned.reset();
    test::processPending();
  }
}

TEST_F(AsRunTest, StartsNameTheFilesTheOutputsWrite) {
  setOption("dailyCsv", false);
  const std::string cam1 = addInput(1, "Cam 1");
  const std::string cam2 = addInput(2, "Cam 2");
  ProductionState& p = Store::get().production;
  p.active = cam1;
  log.sessionStart = log.now();
  log.poll();
  std::string stats;
  Log::outputStats() = [&stats] { return stats; };
  // Program recordings name their files; a stream, an empty file and a
  // take's WAV side file do not count.
  stats = R"([{"kind":"record","file":"/r/a.mp4"},{"kind":"stream","file":"/r/s.flv"},
             {"kind":"record2","file":"/r/b.mov"},{"kind":"record","file":""}])";
  p.outputStatus.recording = true;
  log.poll();
  EXPECT_EQ(log.events.back().details, "a.mp4; b.mov");
  // A take starts when its first file started; files map to the inputs by
  // "number title", a later file of one input replaces the earlier one.
  stats = R"([{"kind":"ziredavazoz","file":"/t/1.mp4","source":"1 Cam 1","durationMs":500},
             {"kind":"ziredavazoz","file":"/t/2.mp4","source":"2 Cam 2","durationMs":200},
             {"kind":"ziredavazoz","file":"/t/2.WAV","source":"2 Cam 2","durationMs":900},
             {"kind":"ziredavazoz","file":"/t/2b.mp4","source":"2 Cam 2"},
             {"kind":"ziredavazoz","file":"/t/x.mp4","source":"9 Gone"}])";
  p.outputStatus.ziredAvazoz = true;
  advance(40);
  log.poll();
  ASSERT_EQ(log.takes.size(), 1u);
  EXPECT_EQ(log.takes[0].start, log.now() - 500);
  EXPECT_EQ(log.takes[0].files, (std::map<std::string, std::string>{{cam1, "/t/1.mp4"}, {cam2, "/t/2b.mp4"}}));
  // Stamped at the take's start, so before the recording's start in the log.
  const auto take = std::find_if(log.events.begin(), log.events.end(),
                                 [](const Event& e) { return e.event == "ZiredAvazoz Started"; });
  ASSERT_NE(take, log.events.end());
  EXPECT_EQ(take->details, "1.mp4; 2.mp4; 2b.mp4; x.mp4");
  // Statistics that cannot be read leave the plain names.
  stats = "not json";
  p.outputStatus.recording = false;
  p.outputStatus.ziredAvazoz = false;
  advance(400);
  log.poll();
  advance(400);
  log.poll();
  p.outputStatus.recording = true;
  p.outputStatus.ziredAvazoz = true;
  advance(40);
  log.poll();
  EXPECT_EQ(log.takes.back().files.size(), 0u);
  bool plain = false;
  for (const Event& e : log.events)
    plain |= e.event == "Recording Started" && e.details == "Recording";
  EXPECT_TRUE(plain);
}

TEST_F(AsRunTest, EffectNowNamesTheRunningTransition) {
  const std::string cam1 = addInput(1, "Cam 1");
  const std::string cam2 = addInput(2, "Cam 2");
  const std::string sting = addInput(3, "Sting");
  ProductionState& p = Store::get().production;
  p.active = cam1;
  p.overlaySettings.resize(16);
  p.overlaySettings[9].stingerInput = sting;  // Stinger 2
  // No transition: the function just run names it for 500 ms, then Fade.
  log.lastFunction = "Stinger2";
  log.lastFunctionTime = log.now();
  advance(300);
  EXPECT_EQ(log.effectNow(), "Stinger 2");
  advance(300);
  EXPECT_EQ(log.effectNow(), "Fade");
  Switcher::RunningTransition running;
  running.from = cam1;
  running.to = cam2;
  running.effect = "Zoom";
  running.start = engine->now();
  running.duration = 1000;
  engine->switcher().setTransition(kMainMix, running);
  EXPECT_EQ(log.effectNow(), "Zoom");
  running.stingerInput = sting;
  engine->switcher().setTransition(kMainMix, running);
  EXPECT_EQ(log.effectNow(), "Stinger 2");
  running.stingerInput = cam2;  // in no stinger entry
  engine->switcher().setTransition(kMainMix, running);
  EXPECT_EQ(log.effectNow(), "Stinger");
}

TEST_F(AsRunTest, LoggedFunctionsNeverShowSecrets) {
  setOption("dailyCsv", false);
  setOption("logFunctions", true);
  FunctionDef key{"StreamingSetKey", "Output", "", {"Value"}, "test", [](Engine&, const CallArgs&) {},
                  std::nullopt};
  key.secretValue = true;
  registerFunctions("Output", {key});
  engine->functions().addObserver([this](const FunctionCall& call) { log.onFunction(call); });
  ASSERT_TRUE(engine->functions().tryExecute(makeCall("StreamingSetKey", {}, "abc")));
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.back().event, "StreamingSetKey");
  EXPECT_EQ(log.events.back().details, "Value=****");
  EXPECT_EQ(log.csv().find("abc"), std::string::npos);
  // An address in a value shows no login, key or token.
  registerFunctions("Input", {FunctionDef{"AsRunAddressProbe",
                                          "Input",
                                          "",
                                          {"Value"},
                                          "test",
                                          [](Engine&, const CallArgs&) {},
                                          std::nullopt}});
  ASSERT_TRUE(engine->functions().tryExecute(makeCall(
      "AsRunAddressProbe", {}, "Stream|rtsp://u:pa@ss-S1@h/x?X-Amz-Signature=S2#id_token=S3")));
  EXPECT_EQ(log.events.back().details,
            "Value=Stream|rtsp://***@h/x?X-Amz-Signature=***#id_token=***");
}

TEST_F(AsRunTest, ProgramTimelineHasNoEmptyShots) {
  setOption("dailyCsv", false);
  log.sessionStart = log.now();
  advance(1000);
  std::vector<Shot> shots = log.program(log.sessionStart, log.now());
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].title, "Black");

  const std::string cam1 = addInput(1, "Cam 1");
  const std::string cam2 = addInput(2, "Cam 2");
  const double t = log.sessionStart + 500;
  log.push(programEvent(t, cam1));
  log.push(programEvent(t, cam2));
  shots = log.program(log.sessionStart, log.now());
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].title, "Black");
  EXPECT_EQ(shots[1].title, "Cam 2");
  EXPECT_EQ(shots[1].start, t);
}

// A Blank on air that another input replaces keeps its key: the timeline
// names the Blank's time after the Blank and the replacement's after the
// replacement, as the log does, whatever holds the key when it is exported.
TEST_F(AsRunTest, AnInputReplacedOnAirIsAShotOfItsOwn) {
  setOption("dailyCsv", false);
  setOption("chapterGap", 1.0);
  Store::get().production.presetName = "Show";
  const std::string first = addInput(1, "Blank");
  const std::string second = addInput(2, "Blank");
  log.sessionStart = log.now();
  const double t0 = log.sessionStart;
  const auto replace = [&](const std::string& key, const std::string& title, double at) {
    Store::get().input(key)->title = title;
    Event e = programEvent(at, key);
    e.details = "Cut (a new input in place of the one on air)";
    log.push(std::move(e));
  };
  log.push(programEvent(t0, first));
  replace(first, "Camera", t0 + 4100);
  log.push(programEvent(t0 + 10000, second));
  replace(second, "Slides", t0 + 13000);
  advance(20000);

  const std::vector<Shot> shots = log.program(t0, log.now());
  std::vector<std::pair<std::string, double>> got;
  for (const Shot& s : shots) got.emplace_back(s.title, s.end - s.start);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{
                     {"Blank", 4100}, {"Camera", 5900}, {"Blank", 3000}, {"Slides", 7000}}));

  const std::string edl = log.edl(Range::WholeSession);
  EXPECT_NE(edl.find("001  BLANK    V     C        00:00:00:00 00:00:04:03 00:00:00:00 "
                     "00:00:04:03\n* FROM CLIP NAME: Blank\n"),
            std::string::npos)
      << edl;
  EXPECT_NE(edl.find("002  CAMERA   V     C        00:00:04:03 00:00:10:00"), std::string::npos)
      << edl;
  EXPECT_NE(edl.find("003  BLANK2   V     C        00:00:10:00 00:00:13:00 00:00:10:00 "
                     "00:00:13:00\n* FROM CLIP NAME: Blank\n"),
            std::string::npos)
      << edl;
  EXPECT_NE(edl.find("004  SLIDES   V     C        00:00:13:00 00:00:20:00"), std::string::npos)
      << edl;

  const std::string fcpxml = log.fcpxml(Range::WholeSession);
  EXPECT_NE(fcpxml.find("<gap name=\"Blank\" offset=\"0s\" start=\"0s\" duration=\"103/25s\">"),
            std::string::npos)
      << fcpxml;
  EXPECT_NE(fcpxml.find("<gap name=\"Blank\" offset=\"250/25s\" start=\"0s\" duration=\"75/25s\">"),
            std::string::npos)
      << fcpxml;
  EXPECT_NE(fcpxml.find("<gap name=\"Slides\" offset=\"325/25s\""), std::string::npos) << fcpxml;

  EXPECT_EQ(log.chapters(Range::WholeSession, true),
            "00:00 Blank\n00:04 Camera\n00:10 Blank\n00:13 Slides\n");
}

// A Blank replaced off air by a Colour input keeps its key: when the key
// comes back on air the Colour has a reel of its own.
TEST_F(AsRunTest, AnInputReplacedOffAirHasAReelOfItsOwn) {
  setOption("dailyCsv", false);
  Store::get().production.presetName = "Show";
  const std::string blank = addInput(1, "Blank");
  const std::string camera = addInput(2, "Camera");
  log.sessionStart = log.now();
  const double t0 = log.sessionStart;
  log.push(programEvent(t0, blank));
  log.push(programEvent(t0 + 4000, camera));
  Store::get().input(blank)->title = "Colour";  // replaced while the camera is on air
  log.push(programEvent(t0 + 8000, blank));
  log.push(programEvent(t0 + 12000, camera));
  advance(16000);

  const std::string edl = log.edl(Range::WholeSession);
  EXPECT_NE(edl.find("001  BLANK    V     C        00:00:00:00 00:00:04:00"), std::string::npos)
      << edl;
  EXPECT_NE(edl.find("003  COLOUR   V     C        00:00:08:00 00:00:12:00"), std::string::npos)
      << edl;
  EXPECT_NE(edl.find("004  CAMERA   V     C        00:00:12:00 00:00:16:00"), std::string::npos)
      << edl;
}

// A 20 s session at 25 fps: CAM1 for 10 s, then a fade of 1 s to CAM2.
class AsRunExportTest : public AsRunTest {
 protected:
  void SetUp() override {
    AsRunTest::SetUp();
    setOption("dailyCsv", false);
    cam1 = addInput(1, "Cam 1");
    cam2 = addInput(2, "Cam 2");
    Store::get().production.presetName = "Show";
    log.sessionStart = log.now();
    log.push(programEvent(log.sessionStart, cam1));
    log.push(programEvent(log.sessionStart + 10000, cam2, "Fade", 1000));
    advance(20000);
  }
  std::string cam1, cam2;
};

TEST_F(AsRunExportTest, EdlWithCutDissolveAndStingerComment) {
  const std::string edl = log.edl(Range::WholeSession);
  EXPECT_EQ(edl,
            "TITLE: Show As-Run 2026-06-01 12:00:00\nFCM: NON-DROP FRAME\n\n"
            "001  CAM1     V     C        00:00:00:00 00:00:10:00 00:00:00:00 00:00:10:00\n"
            "* FROM CLIP NAME: Cam 1\n\n"
            "002  CAM1     V     C        00:00:10:00 00:00:10:00 00:00:10:00 00:00:10:00\n"
            "002  CAM2     V     D    025 00:00:10:00 00:00:20:00 00:00:10:00 00:00:20:00\n"
            "* FROM CLIP NAME: Cam 1\n* TO CLIP NAME: Cam 2\n* EFFECT NAME: CROSS DISSOLVE\n\n");
  log.events.back().effect = "Stinger 2";
  EXPECT_NE(log.edl(Range::WholeSession).find("* BRIVANE TRANSITION: Stinger 2\n"),
            std::string::npos);
}

TEST_F(AsRunExportTest, ReelNamesStayUnique) {
  std::map<std::string, std::string> reels;
  EXPECT_EQ(Log::reelFor("a", "Camera Long", 1, reels), "CAMERALO");
  EXPECT_EQ(Log::reelFor("b", "Camera Lower", 4, reels), "CAMERAL4");
  EXPECT_EQ(Log::reelFor("c", "", 7, reels), "IN7");
  EXPECT_EQ(Log::reelFor("d", "AX", 5, reels), "AX5");
  EXPECT_EQ(Log::reelFor("", "whatever", 3, reels), "BL");
  EXPECT_EQ(Log::reelFor("a", "Renamed", 1, reels), "CAMERALO");
}

TEST_F(AsRunExportTest, FcpxmlMovesTheEditIntoTheDissolve) {
  const std::string doc = log.fcpxml(Range::WholeSession);
  EXPECT_NE(doc.find("<sequence format=\"r1\" duration=\"500/25s\" tcStart=\"0s\" "
                     "tcFormat=\"NDF\""),
            std::string::npos);
  EXPECT_NE(doc.find("<gap name=\"Cam 1\" offset=\"0s\" start=\"0s\" duration=\"262/25s\">"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("<gap name=\"Cam 2\" offset=\"262/25s\" start=\"0s\" duration=\"238/25s\">"),
            std::string::npos);
  EXPECT_NE(doc.find("<text-style-def id=\"ts2\">"), std::string::npos);
  EXPECT_EQ(doc.find("<transition"), std::string::npos);
  EXPECT_NE(doc.find("name=\"FFVideoFormat1080p25\""), std::string::npos);

  engine->setFps(30000.0 / 1001);
  setOption("dropFrame", true);
  const std::string df = log.fcpxml(Range::WholeSession);
  EXPECT_NE(df.find("name=\"FFVideoFormat1080p2997\" frameDuration=\"1001/30000s\""),
            std::string::npos);
  EXPECT_NE(df.find("tcFormat=\"DF\""), std::string::npos);
}

TEST_F(AsRunExportTest, ChapterRules) {
  // Cam 1 at 0 s, Cam 2 at 10 s; a marker at 45 s of a 60 s window.
  advance(40000);
  clock->setWallMs(static_cast<std::int64_t>(log.sessionStart + 45000));
  log.addMarker("Q and A");
  clock->setWallMs(static_cast<std::int64_t>(log.sessionStart + 60000));
  EXPECT_EQ(log.chapters(Range::WholeSession, true), "00:00 Cam 1\n00:10 Cam 2\n00:45 Q and A\n");
  // In a 50 s window the marker is 5 s before the end: the tail rule drops it.
  clock->setWallMs(static_cast<std::int64_t>(log.sessionStart + 50000));
  EXPECT_EQ(log.chapters(Range::WholeSession, true), "00:00 Cam 1\n00:10 Cam 2\n");
  EXPECT_EQ(log.chapters(Range::WholeSession, false), "00:00 Start\n");
}

TEST_F(AsRunExportTest, CsvHasElevenColumnsAndDurations) {
  const std::string csv = log.csv();
  EXPECT_NE(csv.find("Cam 1,,Cut,,00:00:10:00,0\n"), std::string::npos) << csv;
  EXPECT_NE(log.screenTimeCsv(Range::LastRecording).find("Range,Whole Session 2026-06-01 12:00:00 - 12:00:20,20.000,00:00:20,100.00,,,\n"),
            std::string::npos);
}

// A detached copy answers as the log did when it was taken, on another
// thread, whatever the production, the options and the clock do after.
TEST_F(AsRunExportTest, ADetachedCopyExportsOnAnotherThread) {
  log.addMarker("Q and A");
  log.recordings.push_back({log.sessionStart + 2000, 0});
  const auto exports = [](const Log& from) {
    return std::vector<std::string>{
        from.csv(), from.edl(Range::WholeSession), from.fcpxml(Range::LastRecording),
        from.chapters(Range::WholeSession, true), from.screenTimeCsv(Range::WholeSession)};
  };
  // An input whose event has no title takes the input's title.
  log.events.front().title.clear();
  const std::vector<std::string> live = exports(log);
  EXPECT_NE(live[1].find("Cam 1"), std::string::npos) << live[1];
  const Log copy = log.detached();
  Store::get().production.presetName = "Renamed";
  Store::get().production.inputs.front().title = "Renamed";
  Store::get().settings.display.outputSize = "1280x720";
  setOption("dropFrame", true);
  engine->setFps(30000.0 / 1001);
  advance(5000);
  std::vector<std::string> made;
  std::thread worker([&] { made = exports(copy); });
  worker.join();
  EXPECT_EQ(made, live);
  EXPECT_NE(exports(log), live);
}

// A remote caller that waits for its answer off the GUI thread: its export
// is made on a worker from a copy of the log taken at the call, the GUI
// thread runs the next calls meanwhile, and the file is the one the
// operator's own export writes; a failed write is the answer's failure.
TEST_F(AsRunExportTest, ARemoteExportIsMadeOffTheGuiThread) {
  ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
  insight::initAsRun(context);
  Log& live = Log::get();
  live.sessionStart = log.sessionStart;
  live.events = log.events;
  const QString folder = QString::fromStdString(exportFolder());
  ASSERT_TRUE(QDir().mkpath(folder));
  const auto exportCall = [](const std::string& value) {
    FunctionCall call("AsRunExportEDL");
    call["Value"] = value;
    call["SelectedName"] = "Session";
    return call;
  };
  const QString local = folder + "/local.edl";
  engine->functions().execute(exportCall(local.toStdString()), CallOrigin::Local);
  const QByteArray expected = test::readFile(local);
  ASSERT_NE(expected.indexOf("CAM2"), -1) << expected.toStdString();

  const auto remoteExport = [&](const std::string& value) {
    LaterAnswers answers("AsRunExportEDL");
    engine->functions().execute(exportCall(value), CallOrigin::Tcp);
    return answers.take();
  };
  std::binary_semaphore writing(0), carryOn(0);
  Log::writeCheck() = [&] {
    writing.release();
    carryOn.acquire();
    return true;
  };
  const std::shared_ptr<LaterAnswer> later = remoteExport("remote.edl");
  ASSERT_TRUE(later);
  writing.acquire();  // the worker holds the file, its text made
  engine->functions().execute(FunctionCall("AddMarker"), CallOrigin::Tcp);
  EXPECT_EQ(live.markerCount, 1) << "the GUI thread ran the next call";
  EXPECT_FALSE(QFileInfo::exists(folder + "/remote.edl"));
  carryOn.release();
  EXPECT_EQ(later->wait(nullptr), std::optional<std::string>(""));
  EXPECT_EQ(test::readFile(folder + "/remote.edl"), expected) << "made before the marker";

  Log::writeCheck() = [] { return false; };
  const std::shared_ptr<LaterAnswer> failing = remoteExport("remote.edl");
  ASSERT_TRUE(failing);
  EXPECT_EQ(
      failing->wait(nullptr),
      std::optional<std::string>("Unable to write " + (folder + "/remote 2.edl").toStdString()));
  Log::writeCheck() = nullptr;
  EXPECT_EQ(test::readFile(folder + "/remote.edl"), expected);
}

// Past its caller's bound an export that waits for the worker is taken
// back and answered busy, and one the worker has begun is told that it goes
// on: that one is written, the other never.
TEST_F(AsRunExportTest, ARemoteExportPastItsBoundIsTakenBackOrToldItGoesOn) {
  ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
  insight::initAsRun(context);
  Log& live = Log::get();
  live.sessionStart = log.sessionStart;
  live.events = log.events;
  const QString folder = QString::fromStdString(exportFolder());
  ASSERT_TRUE(QDir().mkpath(folder));
  setLaterAnswerBound(std::chrono::milliseconds(100));
  const auto bound = qScopeGuard([] { setLaterAnswerBound(kLaterAnswerBound); });
  const auto remoteExport = [&](const std::string& value) {
    FunctionCall call("AsRunExportEDL");
    call["Value"] = value;
    call["SelectedName"] = "Session";
    LaterAnswers answers("AsRunExportEDL");
    engine->functions().execute(call, CallOrigin::Tcp);
    return answers.take();
  };
  std::binary_semaphore writing(0), carryOn(0);
  Log::writeCheck() = [&] {
    writing.release();
    carryOn.acquire();
    return true;
  };
  const std::shared_ptr<LaterAnswer> begun = remoteExport("begun.edl");
  ASSERT_TRUE(begun);
  writing.acquire();  // the worker holds the first
  const std::shared_ptr<LaterAnswer> waiting = remoteExport("waiting.edl");
  ASSERT_TRUE(waiting);
  const std::optional<std::string> goesOn = begun->wait(nullptr);
  ASSERT_TRUE(goesOn);
  EXPECT_TRUE(goesOn->starts_with("Not completed yet: ")) << *goesOn;
  EXPECT_FALSE(begun->withdrawn());
  const std::optional<std::string> busy = waiting->wait(nullptr);
  ASSERT_TRUE(busy);
  EXPECT_TRUE(busy->starts_with("Busy: ")) << *busy;
  EXPECT_TRUE(waiting->withdrawn());
  carryOn.release();
  // Once the first file is there the check has returned for good.
  EXPECT_TRUE(test::waitFor([&] { return QFileInfo::exists(folder + "/begun.edl"); }));
  Log::writeCheck() = nullptr;
  test::waitFor([] { return false; }, 200);
  EXPECT_FALSE(QFileInfo::exists(folder + "/waiting.edl")) << "an export taken back was written";
}

// The HTTP as-run texts are made two at a time: with both slots held, a
// third request is answered busy once its wait is over, and the two held
// ones are answered whole; with a slot free a request is served as before.
TEST_F(AsRunExportTest, AnHttpTextFindingNoFreeSlotIsAnsweredBusy) {
  ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
  insight::initAsRun(context);
  Log& live = Log::get();
  live.sessionStart = log.sessionStart;
  live.events = log.events;
  const std::string csv = live.csv();
  QTemporaryDir web, lan;
  net::HttpServer server;
  WebSettings settings;
  settings.port = test::freeLoopbackPort();
  QString error;
  ASSERT_TRUE(server.start(settings, web.path(), lan.path(), &error)) << error.toStdString();
  std::counting_semaphore<8> arrived(0), carryOn(0);
  insight::asRunTextHeld() = [&] {
    arrived.release();
    carryOn.acquire();
  };
  insight::setAsRunTextWait(std::chrono::milliseconds(200));
  const auto undo = qScopeGuard([&] {
    carryOn.release(2);
    insight::asRunTextHeld() = nullptr;
    insight::setAsRunTextWait(insight::kAsRunTextWait);
    server.stop();
  });
  const auto ask = [&server] {
    return std::async(std::launch::async, [&server] {
      httplib::Request request;
      request.method = "GET";
      request.target = request.path = "/asrun/csv";
      request.headers.emplace("Host", "localhost:8088");
      request.remote_addr = "192.168.1.20";
      request.local_addr = "192.168.1.5";
      httplib::Response response;
      server.handle(request, response);
      return std::make_pair(response.status, response.body);
    });
  };
  const auto answered = [](std::future<std::pair<int, std::string>>& f) {
    return test::waitFor(
        [&f] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
  };
  auto first = ask();
  auto second = ask();
  // The GUI thread (here) hands both their copies; then both hold a slot.
  ASSERT_TRUE(test::waitFor([&] { return arrived.try_acquire(); }));
  ASSERT_TRUE(test::waitFor([&] { return arrived.try_acquire(); }));
  auto third = ask();
  ASSERT_TRUE(answered(third));
  const auto [busyStatus, busyBody] = third.get();
  EXPECT_EQ(busyStatus, 503);
  EXPECT_EQ(busyBody, insight::kAsRunTextBusy);
  carryOn.release(2);
  for (auto* held : {&first, &second}) {
    ASSERT_TRUE(answered(*held));
    EXPECT_EQ(held->get(), std::make_pair(200, csv));
  }
  insight::asRunTextHeld() = nullptr;
  auto served = ask();
  ASSERT_TRUE(answered(served));
  EXPECT_EQ(served.get(), std::make_pair(200, csv));
}

// Another program puts a link to a file outside at the name a remote
// caller's export takes, and takes it away again, while the exports run:
// the file the link leads to is never written, whichever moment the link
// appears between the name's check and the write.
TEST_F(AsRunExportTest, ARemoteExportNeverWritesThroughALinkPutAtItsName) {
  ModuleContext context{Store::get(), *engine, engine->sourceTypes()};
  insight::initAsRun(context);
  Log& live = Log::get();
  live.sessionStart = log.sessionStart;
  live.events = log.events;
  const QString folder = QString::fromStdString(exportFolder());
  ASSERT_TRUE(QDir().mkpath(folder));
  QTemporaryDir outside;
  const QString kept = outside.filePath("kept.edl");
  ASSERT_TRUE(test::writeFile(kept, "the user's own file"));
  const QString named = folder + "/race.edl";
  FunctionCall call("AsRunExportEDL");
  call["Value"] = "race.edl";
  call["SelectedName"] = "Session";
  std::atomic<bool> stop{false};
  std::atomic<int> links{0};
  std::thread planter([&] {
    while (!stop) {
      QFile::remove(named);
      if (QFile::link(kept, named)) ++links;
      QFile::remove(named);
    }
  });
  int exported = 0;
  for (int i = 0; (i < 2000 || links < 100 || exported == 0) && i < 30000; ++i) {
    std::string error;
    exported += engine->functions().tryExecute(call, &error, CallOrigin::Tcp);
    // Numbered names taken beside a file found at the name are cleared, so
    // each export asks for the same name again.
    for (const QString& other : QDir(folder).entryList({"race *.edl"}, QDir::Files))
      QFile::remove(folder + "/" + other);
  }
  stop = true;
  planter.join();
  EXPECT_GT(exported, 0);
  EXPECT_EQ(test::readFile(kept).toStdString(), "the user's own file");
}

TEST_F(AsRunExportTest, WritingRefusesAndKeepsOldFiles) {
  const QString folder = dir.filePath("out");
  QDir().mkpath(folder);
  // A parent that is a file.
  test::writeFile(folder + "/file", "x");
  EXPECT_THROW(Log::write((folder + "/file/a.csv").toStdString(), "y"), ApiError);

  // A failed write keeps the old file.
  const std::string path = (folder + "/a.csv").toStdString();
  Log::write(path, "old");
  Log::writeCheck() = [] { return false; };
  try {
    Log::write(path, "new");
    ADD_FAILURE() << "the write did not fail";
  } catch (const ApiError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write " + path);
  }
  Log::writeCheck() = nullptr;
  EXPECT_EQ(test::readFile(QString::fromStdString(path)), "old");

  // Remote names are bare names in the export folder, never overwriting.
  for (const char* bad : {"../x.csv", "/tmp/x.csv", "a\x01.csv", "..", "sub/x.csv"})
    EXPECT_THROW(exportPath(bad, true, folder.toStdString()), ApiError) << bad;
  EXPECT_EQ(exportPath("a.csv", true, folder.toStdString()), (folder + "/a 2.csv").toStdString());
  EXPECT_EQ(exportPath("/tmp/x.csv", false, folder.toStdString()), "/tmp/x.csv");
  ASSERT_TRUE(QFile::link(dir.filePath("victim"), folder + "/link.csv"));
  EXPECT_THROW(exportPath("link.csv", true, folder.toStdString()), ApiError);
}

}  // namespace
}  // namespace brv::asrun
