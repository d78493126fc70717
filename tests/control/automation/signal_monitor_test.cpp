/*
 * Tests the signal monitor: how its checks judge the program picture, the master audio and the
 * inputs, and what follows in the log, the actions, the alarm, the banner and the window. The
 * monitor is shared by the whole process, so a MonitorRig resets it, gives it a flat grey picture
 * and a recording alarm player, and then starts its modules. Time is virtual: the rig's run moves
 * the clock and calls analyseFrame and tick itself, so a check's duration passes without waiting.
 * Tests that need no picture set state directly and call tick once.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "app/module_ext.h"
#include "automation_fixture.h"
#include "app/registries/dialog_registry.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/ui/macro_window.h"
#include "control/automation/watchdog/monitor.h"
#include "control/automation/watchdog/ui/wd_window.h"
#include "control/automation/ui/automation_ui_module.h"
#include "engine/catalog/function_catalog.h"
#include "engine/compositor.h"
#include "engine/mix/audio_types.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "test_support.h"
#include "ui/kit/window.h"

namespace brv::test {
namespace {

using namespace brv::automation;

// A compositor whose program picture is one flat grey, or nothing yet.
class FlatCompositor : public Compositor {
 public:
  // Starting and stopping do nothing and no thread is reported as running; a capture is answered
  // within the call that asks for it.
  bool init(std::string*) override { return true; }
  void startThread() override {}
  void stopThread() override {}
  void setOutputSize(int, int) override {}
  bool threadRunning() const override { return false; }
  // Fills four bytes per pixel with the same grey, width * height * 4 bytes in all. A negative
  // grey returns false, the case of a capture that is not finished. The request is counted, and
  // its id and view are kept, before that decision, so refused captures show up too.
  bool capture(const std::string& id, const ViewKind& view, int width, int height, CaptureFormat, Bytes& bytes,
               int*) override {
    lastId = id;
    lastView = view;
    ++captures;
    if (grey < 0) return false;
    bytes.assign(static_cast<std::size_t>(width) * height * 4, static_cast<std::uint8_t>(grey));
    return true;
  }
  // Keeps the ids let go, so a test can tell that the picture was released and how often.
  void releaseCapture(const std::string& id) override { released.push_back(id); }

  // From 0 for black to 255 for white; below 0 there is no picture.
  int grey = 0;
  int captures = 0;
  std::string lastId;
  ViewKind lastView;
  std::vector<std::string> released;
};

// The factory hands each player over to its caller, out of the tests' reach, so what was played is
// kept in static members. They outlive a test, and the rig clears them when it is built.
struct FakeAlarm : AlarmPlayer {
  void play(const QString& path, double volume) override { played.push_back({path, volume}); }
  void beep() override { ++beeps; }
  static std::vector<std::pair<QString, double>> played;
  static int beeps;
};
std::vector<std::pair<QString, double>> FakeAlarm::played;
int FakeAlarm::beeps = 0;

// Registers once per process, as the rig calls this for each test. WdOk lets a check's action
// succeed, and WdFail makes it throw, so that both log lines can be provoked.
void registerMonitorProbes() {
  static bool done = false;
  if (done) return;
  done = true;
  FunctionDef ok;
  ok.name = "WdOk";
  ok.owner = "test";
  ok.parameters = {"Input", "Value"};
  ok.handler = [](Engine&, const CallArgs&) {};
  FunctionDef fail = ok;
  fail.name = "WdFail";
  fail.handler = [](Engine&, const CallArgs&) { throw ApiError("Input not found"); };
  registerFunctions("Test", {ok, fail});
}

struct MonitorRig {
  MeterAudio audio;
  Engine engine;
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  ModuleHost modules;
  FlatCompositor picture;

  explicit MonitorRig(const nlohmann::json& blob = nullptr) {
    startAutomation(audio);
    // The monitor is the process's: no lines, check states or measures of
    // earlier tests.
    Monitor& fresh = Monitor::get();
    fresh.log.clear();
    fresh.states = {};
    // In luma and change, -1 means not measured, which differs from 0, a measured black or still
    // picture. The peak's -120 is the level shown as -inf dB.
    fresh.luma = -1;
    fresh.change = -1;
    fresh.masterPeak = -120;
    fresh.peakBuffer.clear();
    fresh.prevLuma.clear();
    fresh.lastCaptureMs = 0;
    // Test mode sends QStandardPaths to separate folders, so the alarm file is not written among
    // the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    registerMonitorProbes();
    FakeAlarm::played.clear();
    FakeAlarm::beeps = 0;
    setAlarmPlayerFactory([](QObject*) { return std::make_unique<FakeAlarm>(); });
    // Must come before the modules start, because starting them loads the settings. Without a blob
    // nothing is written here.
    if (!blob.is_null()) setSettingsExt("watchdog", blob);
    attach(&engine, &audio);
    modules.start({{"watchdog", &initSignalMonitor, &shutdownSignalMonitor},
                   {"watchdog_ui", &initSignalMonitorUi, &shutdownSignalMonitorUi}},
                  context);
    // The monitor asks this function for its compositor. The lambda points into the rig, so the
    // monitor must not capture after the rig is gone.
    Monitor::get().compositor = [this] { return &picture; };
  }
  // The modules are stopped here in the body, while picture and engine still exist. The empty
  // factory then takes the fake player out again.
  ~MonitorRig() {
    modules.stop();
    setAlarmPlayerFactory({});
  }
  Monitor& m() { return Monitor::get(); }
  // Frames every 40 ms and evaluation passes every 250 ms, for `ms`.
  void run(double ms) {
    const double end = virtualNow() + ms;
    double nextTick = virtualNow() + 250;
    // The clock moves 10 ms at a time. A frame falls on multiples of 40 ms, so the clock has to
    // stand on a multiple of 10 when run is called, or no frame would come. The first pass comes
    // 250 ms after the call, so run(250) makes exactly one, in its last step.
    while (virtualNow() < end) {
      virtualNow() += 10;
      // Where a frame and a pass fall together the frame goes first, so that tick judges the
      // newest measurement.
      if (std::fmod(virtualNow(), 40) == 0) m().analyseFrame();
      if (virtualNow() >= nextTick) {
        m().tick();
        nextTick += 250;
      }
    }
  }
  QStringList logLines(const char* level) {
    QStringList out;
    for (const WdLogEntry& e : m().log)
      if (e.level == level) out << e.text;
    return out;
  }
  // Only the one check on, without duration unless given.
  void only(int index, double duration = 0, double threshold = std::numeric_limits<double>::quiet_NaN()) {
    // The other checks are switched off so that their lines cannot mix into the log a test
    // compares.
    for (WdCheck& c : m().checks) c.enabled = false;
    m().checks[index].enabled = true;
    m().checks[index].duration = duration;
    // NaN means the threshold is left as it is; 0 and negative numbers are real thresholds and
    // could not serve as that mark.
    if (!std::isnan(threshold)) m().checks[index].threshold = threshold;
    m().save();
    // Which checks are on decides whether the master tap is needed, so this has to follow the
    // change.
    m().updateRunning();
  }
};

TEST(SignalMonitor, DefaultsAndLenientSettings) {
  {
    MonitorRig rig;
    Monitor& m = rig.m();
    ASSERT_EQ(m.checks.size(), 6u);
    EXPECT_FALSE(m.active);
    EXPECT_TRUE(m.banner);
    EXPECT_FALSE(m.checks[kWdFrozen].enabled);
    EXPECT_TRUE(m.checks[kWdBlack].enabled);
    EXPECT_EQ(m.checks[kWdSilence].threshold, -50);
    // With the monitor off and no window open there is neither a timer nor a tap on the master.
    EXPECT_FALSE(m.timer.isActive());
    EXPECT_FALSE(m.masterTap);
    m.setActive(true);
    // Turning on what is already on changes nothing, so the log holds one line and not two.
    m.setActive(true);
    EXPECT_EQ(rig.logLines("INFO"), QStringList({"Signal Monitor turned on"}));
    EXPECT_TRUE(m.timer.isActive());
    EXPECT_TRUE(m.masterTap);
    EXPECT_EQ(settingsExt("watchdog")["checks"].size(), 6u);
    const int revision = m.configRevision;
    m.syncFromSettings();  // its own write causes no reload
    EXPECT_EQ(m.configRevision, revision);
  }
}

TEST(SignalMonitor, OddBlobsLoadInTableOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The blob mixes several kinds of odd input: a text for a boolean, NaN for numbers, an unknown
  // id, a repeated id, missing fields and an entry that is no object. The checks still come out
  // six in number and in the table's fixed order, so the kWd indexes fit although silence is
  // stored first.
  MonitorRig rig({{"active", "yes"},
                  {"banner", false},
                  {"checks",
                   {{{"id", "silence"}, {"threshold", -30}, {"duration", nan}},
                    {{"id", "nope"}, {"threshold", 1}},
                    {{"id", "black"}, {"threshold", nan}, {"sound", true}},
                    {{"id", "silence"}, {"threshold", -20}},
                    {{"id", "clipping"}},
                    "text"}}});
  Monitor& m = rig.m();
  ASSERT_EQ(m.checks.size(), 6u);
  EXPECT_FALSE(m.active);  // a text is no boolean
  EXPECT_FALSE(m.banner);
  EXPECT_EQ(m.checks[kWdBlack].id, "black");
  EXPECT_EQ(m.checks[kWdBlack].threshold, 2.0);  // not a number: the kind's default
  EXPECT_TRUE(m.checks[kWdBlack].sound);
  EXPECT_EQ(m.checks[kWdSilence].threshold, -30);  // the first of the two
  EXPECT_EQ(m.checks[kWdSilence].duration, 10.0);
  EXPECT_EQ(m.checks[kWdClipping].threshold, 0);  // stored without one: 0
  EXPECT_EQ(m.checks[kWdClipping].duration, 3);
  EXPECT_EQ(m.checks[kWdLowFps].threshold, 90);  // missing kind: table defaults
  EXPECT_EQ(m.checks[kWdFrozen].enabled, false);
}

TEST(SignalMonitor, ProgramBlackRaisesClearsAndIgnoresFadeToBlack) {
  MonitorRig rig;
  Monitor& m = rig.m();
  m.setActive(true);
  rig.picture.grey = 0;
  // One evaluation pass: the picture is already black, but not for long enough, so the check is
  // pending and not yet a problem.
  rig.run(250);
  EXPECT_EQ(rig.picture.lastId, "automation:watchdog");
  EXPECT_EQ(rig.picture.lastView.kind, ViewKind::kOutput);
  EXPECT_EQ(m.luma, 0);
  EXPECT_EQ(m.change, -1);  // the first analysis has nothing to compare
  const nlohmann::json pending = watchdogStatus();
  EXPECT_EQ(pending["checks"][0]["state"], "pending");
  // Now black has lasted the 3 s the check waits for. Equal pictures have been compared by this
  // time, so change goes from -1 to 0.
  rig.run(3000);
  EXPECT_EQ(m.change, 0);
  EXPECT_TRUE(m.states[kWdBlack].problem);
  EXPECT_EQ(rig.logLines("PROBLEM"), QStringList({"Program black \u2014 average luma 0.0 % for 3.0 s"}));
  EXPECT_EQ(activeProblemLabels(), QStringList({"PROGRAM BLACK"}));
  EXPECT_EQ(watchdogStatus()["problems"], 1);
  // At most one capture per 240 ms: frames every 40 ms asked about every sixth.
  EXPECT_LE(rig.picture.captures, 3250 / 240 + 1);

  rig.picture.grey = 255;
  rig.run(500);
  EXPECT_FALSE(m.states[kWdBlack].problem);
  ASSERT_EQ(rig.logLines("CLEARED").size(), 1);
  EXPECT_TRUE(rig.logLines("CLEARED")[0].startsWith("Program black after "));

  // During a fade to black a black picture is intended: 5 s of it, longer than the 3 s wait, leave
  // the count of PROBLEM lines at 1.
  Store::get().production.fadeToBlack = true;
  rig.picture.grey = 0;
  rig.run(5000);
  EXPECT_EQ(rig.logLines("PROBLEM").size(), 1);
  // With the fade over, the same black picture counts again, and the 3.5 s that follow are enough
  // to raise the problem a second time.
  Store::get().production.fadeToBlack = false;

  // Switched off: no CLEARED line, the picture is let go at the next frame.
  rig.run(3500);
  EXPECT_TRUE(m.states[kWdBlack].problem);
  m.setActive(false);
  EXPECT_FALSE(m.states[kWdBlack].problem);
  EXPECT_EQ(rig.logLines("CLEARED").size(), 1);
  EXPECT_EQ(rig.logLines("INFO").back(), "Signal Monitor turned off");
  m.analyseFrame();
  EXPECT_EQ(rig.picture.released, std::vector<std::string>{"automation:watchdog"});
  EXPECT_EQ(m.luma, -1);
  EXPECT_FALSE(m.timer.isActive());
  EXPECT_FALSE(m.masterTap);
}

TEST(SignalMonitor, LumaAndChangeOfPictures) {
  struct Case {
    std::uint8_t grey;
    double luma;
  };
  // With equal channels the luma is the grey itself, so 128 gives 128 / 255 = 50.196 %.
  for (const Case& c : {Case{0, 0.0}, {255, 100.0}, {128, 50.196}}) {
    const std::vector<std::uint8_t> pixels(160 * 90 * 4, c.grey);
    EXPECT_NEAR(averagePercent(lumaOf(pixels.data(), 160 * 90)), c.luma, 0.01) << int(c.grey);
  }
  // Eight bytes are two pixels of four bytes. Going from black to white is a change of 100 %, and
  // with no earlier picture the result is -1, not 0.
  const std::vector<std::uint8_t> black(8, 0), white(8, 255);
  EXPECT_NEAR(changePercent(lumaOf(white.data(), 2), lumaOf(black.data(), 2)), 100.0, 1e-3);
  EXPECT_EQ(changePercent(lumaOf(white.data(), 2), {}), -1);
  // No finished capture yet: nothing measured.
  MonitorRig rig;
  rig.m().setActive(true);
  rig.picture.grey = -1;
  rig.run(1000);
  // An unmeasured picture must not pass for a black one: luma stays -1, the value is shown as a
  // dash, and since stays -1, so no duration begins to run.
  EXPECT_EQ(rig.m().luma, -1);
  EXPECT_EQ(rig.m().states[kWdBlack].value, "\u2014");
  EXPECT_EQ(rig.m().states[kWdBlack].since, -1);
}

TEST(SignalMonitor, MasterClippingAndSilenceFromTheTap) {
  MonitorRig rig;
  Monitor& m = rig.m();
  m.setActive(true);
  // With a duration of 0 the first pass that finds the fault raises the problem.
  rig.only(kWdClipping, 0, -0.5);
  ASSERT_TRUE(m.masterTap);
  // Four floats are two stereo frames, hence the 2 given to write. The peak goes by size and not
  // by sign: -1.0 is 0 dB, above the threshold of -0.5 dB, and is the one sample counted as a
  // clip.
  const std::vector<float> loud{0.1f, -1.0f, 0.2f, 0.3f};
  m.masterTap->ring.write(loud.data(), 2);
  m.tick();
  EXPECT_NEAR(m.masterPeak, 0.0, 1e-6);
  EXPECT_TRUE(m.states[kWdClipping].problem);
  EXPECT_EQ(rig.logLines("PROBLEM"), QStringList({"Master clipping \u2014 Master peak 0.0 dB, 1 clip"}));
  // Held 2 s after the last clip, then cleared and counted afresh.
  virtualNow() += 1900;
  m.tick();  // no frames waiting and no meters: silence
  EXPECT_EQ(m.masterPeak, -120);
  EXPECT_EQ(m.states[kWdClipping].value, "-inf dB");
  EXPECT_TRUE(m.states[kWdClipping].problem);
  // This makes 2100 ms since the clip, past the 2 s hold. At 1900 ms the problem had to stand
  // although the level had already dropped to -inf dB.
  virtualNow() += 200;
  m.tick();
  EXPECT_FALSE(m.states[kWdClipping].problem);
  EXPECT_EQ(m.states[kWdClipping].clipCount, 0);
  EXPECT_EQ(rig.logLines("CLEARED").size(), 1);

  // Silence is bad for every threshold the window offers.
  rig.only(kWdSilence, 0, -90);
  // Silence measures -120, which is still below the -90 set here.
  m.tick();
  EXPECT_TRUE(m.states[kWdSilence].problem);
  // Disabling a check with a problem says monitoring stopped.
  m.checks[kWdSilence].enabled = false;
  m.tick();
  EXPECT_EQ(rig.logLines("CLEARED").back(), "Master silence (monitoring stopped)");
  // Neither master check on: the tap goes.
  m.updateRunning();
  EXPECT_FALSE(m.masterTap);
}

TEST(SignalMonitor, ActionsAlarmAndLogLimits) {
  MonitorRig rig;
  Monitor& m = rig.m();
  addInput("k1", "Cam");
  // The input check reads the error held in the input's state, so setting it there is enough to
  // raise the problem.
  Store::get().production.inputs.back().error = "device lost";
  m.setActive(true);
  rig.only(kWdInputError, 0);
  // Refers to the monitor's own check, so the changes below take effect at the next tick without
  // being saved.
  WdCheck& c = m.checks[kWdInputError];
  c.action = "Function";
  c.fn = "WdFail";
  c.input = "k1";
  c.value = "7";
  c.sound = true;
  // This one pass logs the problem, runs the function and plays the alarm. A function that throws
  // ends in an ERROR line and does not keep the sound from playing.
  m.tick();
  EXPECT_EQ(rig.logLines("PROBLEM"), QStringList({"Input errors \u2014 1 Cam: device lost"}));
  // The input was given by its id k1, and the line names it by number and title instead.
  EXPECT_EQ(rig.logLines("ERROR"), QStringList({"WdFail Input=1 Cam Value=7 failed: Input not found"}));
  ASSERT_EQ(FakeAlarm::played.size(), 1u);
  EXPECT_EQ(FakeAlarm::played[0].second, 0.8);
  const QString builtin = FakeAlarm::played[0].first;
  EXPECT_EQ(builtin, QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         "/Brivane/brivane-watchdog-alarm.wav");
  // The player is given a path, so the built-in sound has to exist as a file, byte for byte what
  // alarmWav returns.
  QFile wav(builtin);
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  EXPECT_EQ(wav.readAll(), alarmWav());

  // One pass without the error ends the problem, so the next error counts as a new one and runs
  // the action again.
  Store::get().production.inputs.back().error.reset();
  m.tick();
  c.fn = "WdOk";
  c.input.clear();
  c.value.clear();
  Store::get().production.inputs.back().error = "gone";
  m.tick();
  EXPECT_EQ(rig.logLines("ACTION"), QStringList({"Ran WdOk"}));
  // A chosen sound that is missing falls back to the built-in alarm.
  m.soundFile = "/nonexistent/alarm.wav";
  m.playAlarm();
  EXPECT_EQ(FakeAlarm::played.back().first, builtin);

  // The log keeps 2000 lines and drops the oldest. Of the 2100 written here 0 to 99 are gone,
  // along with the lines from before, and 100 is at the front.
  for (int i = 0; i < 2100; ++i) m.addLog("INFO", QString::number(i));
  EXPECT_EQ(m.log.size(), 2000u);
  EXPECT_EQ(m.log.front().text, "100");
  const nlohmann::json status = watchdogStatus();
  // The status carries the newest 50 lines, oldest first: 2050 to 2099.
  ASSERT_EQ(status["log"].size(), 50u);
  EXPECT_EQ(status["log"][49]["text"], "2099");
  EXPECT_EQ(status["log"][0]["text"], "2050");
  EXPECT_TRUE(m.logText().endsWith("INFO      2099\n"));
}

TEST(SignalMonitor, BuiltinAlarmFile) {
  const QByteArray wav = alarmWav();
  // 44 bytes of WAV header and 63360 of sound, which at two bytes each are 31680 samples, or three
  // stretches of 10560.
  ASSERT_EQ(wav.size(), 63404);
  EXPECT_TRUE(wav.startsWith("RIFF"));
  // Puts a 16-bit sample together from its low and high byte after the 44-byte header, so index 1
  // reads bytes 46 and 47. The casts to uint8_t keep a negative char from spreading its sign over
  // the other byte.
  const auto sample = [&](int index) {
    return static_cast<std::int16_t>(static_cast<std::uint8_t>(wav[44 + 2 * index]) |
                                     (static_cast<std::uint8_t>(wav[45 + 2 * index]) << 8));
  };
  struct Case {
    double f;
    int i;
    int expected;
  };
  // Pins exact samples along a tone of 7680: 4 at index 1, 11555 half way at 3840 and -40 at 7679,
  // the last one.
  for (const Case& c : {Case{880, 1, 4}, {880, 2, 18}, {880, 240, 5777}, {880, 480, -18697}, {880, 3840, 11555},
                        {880, 7679, -40}, {660, 240, 9348}, {660, 480, -11555}})
    EXPECT_EQ(alarmSample(c.f, c.i), c.expected) << c.f << " " << c.i;
  EXPECT_EQ(sample(0), 0);
  EXPECT_EQ(sample(480), -18697);
  // The tone takes 7680 samples and the silence after it 2880, so the second tone begins at 10560.
  // It is the 660 one: 240 samples in, the value is 9348 and not the 5777 of 880.
  for (int i = 7680; i < 10560; ++i) ASSERT_EQ(sample(i), 0) << i;
  EXPECT_EQ(sample(10560 + 240), 9348);

  // A file of the alarm's name that is not the alarm is written over: in a
  // home folder of this test's own, since the test processes running beside
  // it read the shared one's alarm.
  QTemporaryDir home;
  const QByteArray sharedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  // Puts HOME back even when an ASSERT leaves the test early. Declared after home, it runs before
  // the temporary folder is removed.
  const auto restore = qScopeGuard([&] { qputenv("HOME", sharedHome); });
  QStandardPaths::setTestModeEnabled(true);
  const QString path = builtinAlarmPath();
  // Ends the test before the write below if the path does not lie in the temporary home.
  ASSERT_TRUE(path.startsWith(home.path())) << path.toStdString();
  ASSERT_FALSE(path.isEmpty());
  QFile other(path);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  // As long as the real alarm, so a comparison of sizes would not notice the difference; the
  // contents have to be compared.
  other.write(QByteArray(63404, 'x'));
  other.close();
  EXPECT_EQ(builtinAlarmPath(), path);
  ASSERT_TRUE(other.open(QIODevice::ReadOnly));
  EXPECT_EQ(other.readAll(), wav);
}

TEST(SignalMonitor, BannerOnTheOutputOnly) {
  // The sides keep 5 % of the width free: 96 of 1920 on the left and as much on the right leave
  // 1728.
  const QRect big = bannerRect(QRect(0, 0, 1920, 1080), 30);
  EXPECT_EQ(big.x(), 96);
  EXPECT_EQ(big.width(), 1728);
  EXPECT_EQ(1080 - (big.y() + big.height()), 37);
  // Heights of 160 and 320 give a sixteenth, 10 and 20. Small heights stop at 10, as 150 shows,
  // and large ones at 22, where 1080 / 16 would be 67.
  EXPECT_EQ(bannerFontPixels(1080), 22);
  EXPECT_EQ(bannerFontPixels(150), 10);
  EXPECT_EQ(bannerFontPixels(160), 10);
  EXPECT_EQ(bannerFontPixels(320), 20);

  MonitorRig rig;
  Monitor& m = rig.m();
  const auto paint = [](bool output) {
    QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    paintProblemBanner(p, image.rect(), output);
    p.end();
    // Picks a point inside the banner: in a 640 x 360 image it begins at x = 32, left of 40, and y
    // = 360 - 12 - 4 = 344 lies just above the gap at the bottom.
    return image.pixelColor(40, 360 - 360 / 30 - 4);
  };
  m.states[kWdBlack].problem = true;
  EXPECT_EQ(paint(true), QColor(Qt::black));  // the monitor is off
  // Set directly and not through setActive, which would also start the timer and write to the log;
  // painting needs the flag alone.
  m.active = true;
  const QColor red = paint(true);
  EXPECT_GT(red.red(), 150);
  EXPECT_LT(red.green(), 30);
  EXPECT_EQ(paint(false), QColor(Qt::black));
  m.banner = false;
  EXPECT_EQ(paint(true), QColor(Qt::black));
  m.banner = true;
  // Labels come in the order of the checks, not of the time at which the problems arose.
  m.states[kWdLowFps].problem = true;
  EXPECT_EQ(activeProblemLabels(), QStringList({"PROGRAM BLACK", "LOW FPS"}));
  // The monitor outlives this test, so what was set by hand is taken back.
  m.active = false;
  m.states = {};
}

TEST(SignalMonitor, WindowCountsAsAViewerAndShowsTheChecks) {
  MonitorRig rig;
  Monitor& m = rig.m();
  auto* host = new Window("Signal Monitor", 1200, 640, nullptr, true);
  auto* w = new WdWindow(host);
  host->show();
  // An open window counts as a viewer and is enough to start the timer and the tap with the
  // monitor off, since the window shows live values even then.
  EXPECT_EQ(m.openWindows, 1);
  EXPECT_TRUE(m.timer.isActive());
  EXPECT_TRUE(m.masterTap);
  ASSERT_EQ(w->rows.size(), 6u);
  // Input errors have no threshold to set, so the row hides its field.
  EXPECT_TRUE(w->rows[kWdInputError].thresholdSpin->isHidden());
  EXPECT_EQ(w->rows[kWdBlack].thresholdSpin->maximum(), 50);
  w->refresh();
  EXPECT_EQ(w->summaryLabel->text(), "Off \u2014 values are shown, nothing is reported");
  EXPECT_EQ(w->rows[kWdBlack].stateLabel->text(), "Monitor off");
  EXPECT_EQ(w->rows[kWdFrozen].stateLabel->text(), "Disabled");
  EXPECT_FALSE(w->rows[kWdBlack].functionCombo->isEnabled());

  m.setActive(true);
  rig.picture.grey = 0;
  // 1.3 s of black is less than the 3 s the check waits, so the row says Detected. The 2 s more
  // below bring it to 3.3 s and make it a problem.
  rig.run(1300);
  w->refresh();
  EXPECT_TRUE(w->rows[kWdBlack].stateLabel->text().startsWith("Detected ")) << w->rows[kWdBlack].stateLabel->text().toStdString();
  rig.run(2000);
  w->refresh();
  EXPECT_EQ(w->summaryLabel->text(), "1 problem: PROGRAM BLACK");
  EXPECT_TRUE(w->rows[kWdBlack].stateLabel->text().startsWith("PROBLEM "));
  EXPECT_TRUE(w->logView->toPlainText().contains("PROBLEM   Program black"));

  QComboBox* action = w->rows[kWdSilence].actionCombo;
  action->setCurrentIndex(1);
  // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the test
  // sends it by hand to reach the window's handler.
  Q_EMIT action->activated(1);
  EXPECT_EQ(m.checks[kWdSilence].action, "Function");
  EXPECT_TRUE(w->rows[kWdSilence].functionCombo->isEnabled());
  EXPECT_FALSE(w->rows[kWdBlack].functionCombo->isEnabled());
  // The typed name is stored without the spaces around it, even though the catalog does not know
  // it, and it is not added to the names on offer.
  w->rows[kWdSilence].functionCombo->setEditText("  NotAFunction ");
  EXPECT_EQ(m.checks[kWdSilence].fn, "NotAFunction");
  EXPECT_EQ(w->rows[kWdSilence].functionCombo->findText("NotAFunction"), -1);
  // The change has to be in the settings at once; checks[0] is the black check, first in the
  // table's order.
  w->rows[kWdBlack].enabledBox->setChecked(false);
  EXPECT_FALSE(settingsExt("watchdog")["checks"][0]["enabled"].get<bool>());

  m.clearLog();
  w->refresh();
  EXPECT_EQ(w->logView->toPlainText(), "");
  // The window still counts as a viewer after this, so the timer and the tap are checked after
  // host is deleted too.
  m.setActive(false);
  delete host;
  EXPECT_EQ(m.openWindows, 0);
  EXPECT_FALSE(m.timer.isActive());
  EXPECT_FALSE(m.masterTap);
}

}  // namespace
}  // namespace brv::test

namespace brv::test {
namespace {

TEST(SignalMonitor, WindowIdsOpenOneWindowOfEachKind) {
  MonitorRig rig;
  // A host of their own lets the macro modules be stopped while the monitor's modules run on.
  ModuleHost macros;
  macros.start({{"macros", &initMacros, &shutdownMacros}, {"macros_ui", &initMacrosUi, &shutdownMacrosUi}}, rig.context);
  DialogRegistry::open("watchdog");
  QObject* first = signalMonitorWindow();
  ASSERT_TRUE(first);
  // Both ids lead to the same window: the second open finds it there, and the number of viewers
  // stays at 1.
  DialogRegistry::open("signalMonitor");
  EXPECT_EQ(signalMonitorWindow(), first);
  EXPECT_EQ(rig.m().openWindows, 1);
  DialogRegistry::open("macros");
  QObject* macrosHost = macrosWindow();
  ASSERT_TRUE(macrosHost);
  DialogRegistry::open("macros");
  EXPECT_EQ(macrosWindow(), macrosHost);
  // Playing and recording go on without the window; the module closes it.
  macros.stop();
  EXPECT_FALSE(macrosWindow());
  // Stopping the modules closes the monitor's window, which also takes it off the count of
  // viewers.
  rig.modules.stop();
  EXPECT_FALSE(signalMonitorWindow());
  EXPECT_EQ(rig.m().openWindows, 0);
  // Started again so that the stop in the rig's destructor finds the modules running.
  rig.modules.start({{"watchdog", &initSignalMonitor, &shutdownSignalMonitor},
                     {"watchdog_ui", &initSignalMonitorUi, &shutdownSignalMonitorUi}},
                    rig.context);
}

}  // namespace
}  // namespace brv::test
