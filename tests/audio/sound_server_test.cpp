// Application sound and the virtual audio devices against a real sound
// server (a private PulseAudio when none answers).
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cmath>

#include "audio/capture/audio_capture.h"
#include "audio/device/audio_device_out.h"
#include "audio/pulse/app_audio.h"
#include "audio/pulse/virtual_audio.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "private_pulse.h"
#include "state/app_settings.h"

namespace brv::test {
namespace {

class ServerTapEngine : public AudioEngine {
 public:
  void start() override {}
  void stop() override {}
  void setDevice(const std::string&, const std::string&, const std::string&) override {}
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override {
    auto tap = std::make_shared<AudioTap>(source, channels);
    taps.push_back(tap);
    return tap;
  }
  void removeTap(const std::shared_ptr<AudioTap>& tap) override {
    std::erase(taps, tap);
  }
  std::vector<std::shared_ptr<AudioTap>> taps;
};

class SoundServer : public ::testing::Test {
 protected:
  PrivatePulse pulse;
  QTemporaryDir dir;

  // A 1 kHz tone of `seconds` at `rate`, made by sox.
  QString tone(int rate, int seconds) {
    const QString path = dir.filePath(QString("tone%1.wav").arg(rate));
    EXPECT_EQ(PrivatePulse::run("sox", {"-n", "-r", QString::number(rate), "-c", "2", path, "synth",
                                        QString::number(seconds), "sine", "1000", "vol", "0.5"}),
              0);
    return path;
  }
  // Plays `file` as ToneApp from a process that is not this one's child.
  qint64 playDetached(const QString& file, const QString& app = "ToneApp") {
    qint64 pid = 0;
    QProcess::startDetached("paplay", {"--property=application.name=" + app, file}, QString(), &pid);
    return pid;
  }
  static void end(qint64 pid) {
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
  }
  static bool hasSox() { return !QStandardPaths::findExecutable("sox").isEmpty(); }

  // Frequency of the left channel from its rising zero crossings.
  // The tone's pitch from the median distance between rising zero crossings,
  // so a gap the sound server leaves on a loaded machine does not skew it.
  static double frequency(AudioRing& ring, std::size_t frames) {
    std::vector<float> s(frames * 2);
    ring.read(s.data(), frames);
    std::vector<std::size_t> periods;
    std::size_t previous = 0;
    for (std::size_t i = 1; i < frames; ++i)
      if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) {
        if (previous) periods.push_back(i - previous);
        previous = i;
      }
    if (periods.size() < 3) return 0.0;
    std::vector<std::size_t> sorted = periods;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = double(sorted[sorted.size() / 2]);
    double sum = 0;
    int count = 0;
    for (std::size_t p : periods)
      if (std::abs(double(p) - median) <= median / 4) sum += double(p), ++count;
    return 48000.0 * count / sum;
  }
  static bool settle(AudioRing& ring, std::size_t frames, int ms) {
    return waitFor([&] { return ring.queued() >= frames; }, ms);
  }
  static QString pactl(const QStringList& args) {
    QString out;
    PrivatePulse::run("pactl", args, &out);
    return out;
  }
};

TEST_F(SoundServer, ListsOtherApplicationsOnce) {
  BRV_NEED_PULSE(pulse);
  if (!hasSox()) GTEST_SKIP() << "sox is not installed";
  const QString file = tone(48000, 10);
  const qint64 a = playDetached(file), b = playDetached(file);
  QProcess child;  // a child of this process counts as this application
  child.start("paplay", {"--property=application.name=SelfChild", file});
  std::vector<std::string> names;
  waitFor([&] {
    names = appaudio::list();
    return names.size() >= 2 && pactl({"list", "short", "sink-inputs"}).count('\n') >= 3;
  }, 3000);
  names = appaudio::list();
  end(a);
  end(b);
  child.terminate();
  child.waitForFinished();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], appaudio::ALL);
  EXPECT_EQ(names, (std::vector<std::string>{appaudio::ALL, "App Audio: ToneApp"}));
}

TEST_F(SoundServer, AnApplicationsToneReachesTheRing) {
  BRV_NEED_PULSE(pulse);
  if (!hasSox()) GTEST_SKIP() << "sox is not installed";
  for (int rate : {48000, 44100}) {
    auto ring = std::make_shared<AudioRing>(2, 96000);
    // The capture exists before the application starts playing.
    AudioCapture capture("App Audio: ToneApp", "1 + 2", ring);
    ASSERT_TRUE(capture.ok);
    const qint64 pid = playDetached(tone(rate, 5));
    const bool got = settle(*ring, 24000, 4000);
    end(pid);
    ASSERT_TRUE(got) << "nothing from the application at " << rate << " Hz";
    ring->drop(4800);  // the start of the stream
    EXPECT_NEAR(frequency(*ring, 9600), 1000.0, 10.0) << rate;
  }
}

TEST_F(SoundServer, VirtualDevicesFollowTheSettings) {
  BRV_NEED_PULSE(pulse);
  // A module left by an instance that has died, and one of an instance that
  // still runs (the test's parent process).
  QProcess gone;
  gone.start("true");
  gone.waitForFinished();
  const QString deadOwner = QString::number(gone.processId() ? gone.processId() : 999999);
  pactl({"load-module", "module-null-sink", "sink_name=stale",
         "sink_properties=brivane.owner=" + QString::number(4194000)});
  pactl({"load-module", "module-null-sink", "sink_name=other",
         "sink_properties=brivane.owner=" + QString::number(getppid())});
  (void)deadOwner;

  ServerTapEngine engine;
  AudioOutputsSettings settings;
  settings.master.virtualDevice = true;
  settings.buses.B.virtualDevice = true;
  settings.virtualInputs = true;
  EXPECT_EQ(vaudio::maskOf(settings), 0x105);
  vaudio::applyDevices(engine, settings);
  EXPECT_EQ(vaudio::loadedMask(), 0x105);
  const QString sinks = pactl({"list", "short", "sinks"});
  const QString sources = pactl({"list", "short", "sources"});
  for (const char* s : {"brivane_master_feed", "brivane_bus_b_feed", "brivane_in_1", "brivane_in_8"})
    EXPECT_TRUE(sinks.contains(s)) << s;
  for (const char* s : {"brivane_master\t", "brivane_bus_b\t"}) EXPECT_TRUE(sources.contains(s)) << s;
  EXPECT_FALSE(sinks.contains("stale"));
  EXPECT_TRUE(sinks.contains("other"));
  EXPECT_EQ(engine.taps.size(), 2u);  // the master's and bus B's feeds

  const QString modules = pactl({"list", "short", "modules"});
  vaudio::applyDevices(engine, settings);
  EXPECT_EQ(pactl({"list", "short", "modules"}), modules);
  EXPECT_EQ(engine.taps.size(), 2u);

  vaudio::resetDevices(true);
  const QString after = pactl({"list", "short", "modules"});
  EXPECT_FALSE(after.contains("brivane.owner=" + QString::number(getpid())));
  EXPECT_TRUE(after.contains("sink_name=other"));
  EXPECT_TRUE(engine.taps.empty());
}

TEST_F(SoundServer, TheMasterFeedReachesOtherApplications) {
  BRV_NEED_PULSE(pulse);
  if (QStandardPaths::findExecutable("parec").isEmpty()) GTEST_SKIP() << "parec is missing";
  ServerTapEngine engine;
  AudioOutputsSettings settings;
  settings.master.virtualDevice = true;
  settings.virtualInputs = false;
  vaudio::applyDevices(engine, settings);
  ASSERT_EQ(engine.taps.size(), 1u);
  AudioTap& tap = *engine.taps[0];
  EXPECT_EQ(tap.source, "Master");

  // Another application records the master's source.
  QProcess rec;
  rec.start("parec", {"-d", "brivane_master", "--latency-msec=20", "--format=float32le", "--rate=48000",
                      "--channels=2"});
  ASSERT_TRUE(rec.waitForStarted());
  QByteArray got;
  // The mixer's part: a 1 kHz tone, 10 ms at a time, until the recording's
  // last quarter second is tone throughout. A loaded machine can leave the
  // server without samples for a while (it records silence then), so the
  // tone plays for up to 20 s.
  std::vector<float> block(960);
  double phase = 0;
  QElapsedTimer clock;
  clock.start();
  qint64 written = 0;  // blocks, paced like the mixer
  const auto lastQuarterFrequency = [&got] {
    AudioRing ring(2, 12001);
    ring.write(reinterpret_cast<const float*>(got.constData()) + (got.size() / 8 - 12000) * 2, 12000);
    return frequency(ring, 12000);
  };
  double heard = 0;
  qint64 checked = 0;
  while (clock.elapsed() < 20000) {
    for (; written * 10 <= clock.elapsed(); ++written) {
      for (int i = 0; i < 480; ++i, phase += 2 * M_PI * 1000 / 48000)
        block[2 * i] = block[2 * i + 1] = 0.5f * float(std::sin(phase));
      tap.ring.write(block.data(), 480);
    }
    rec.waitForReadyRead(5);
    got += rec.readAllStandardOutput();
    if (got.size() >= 24000 * 8 && clock.elapsed() - checked >= 100) {
      checked = clock.elapsed();
      heard = lastQuarterFrequency();
      if (std::abs(heard - 1000.0) <= 10.0) break;
    }
  }
  rec.terminate();
  rec.waitForFinished();
  vaudio::resetDevices(true);
  ASSERT_GE(got.size(), 24000 * 8);
  EXPECT_NEAR(heard, 1000.0, 10.0);
}

TEST_F(SoundServer, AMissingCableDevicePrintsOnce) {
  BRV_NEED_PULSE(pulse);
  ServerTapEngine engine;
  AudioOutputsSettings settings;
  settings.virtualInputs = false;
  settings.buses.A.virtualCable = "No Such Device";
  testing::internal::CaptureStderr();
  vaudio::applyDevices(engine, settings);
  vaudio::applyDevices(engine, settings);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Brivane: virtual cable No Such Device: Audio device not found: No Such Device\n");
  EXPECT_TRUE(engine.taps.empty());
  settings.buses.A.virtualCable = "None";
  vaudio::applyDevices(engine, settings);
  vaudio::resetDevices(true);
}

TEST_F(SoundServer, VirtualInputsAreCapturedAndListed) {
  BRV_NEED_PULSE(pulse);
  if (!hasSox()) GTEST_SKIP() << "sox is not installed";
  ServerTapEngine engine;
  AudioOutputsSettings settings;
  settings.virtualInputs = true;
  auto ring = std::make_shared<AudioRing>(2, 96000);
  {
    AudioCapture off("Brivane Audio In 2", "1 + 2", ring);
    EXPECT_FALSE(off.ok);
    EXPECT_TRUE(QString::fromStdString(off.error).startsWith("Brivane Audio In 2 is not available"));
  }
  vaudio::applyDevices(engine, settings);
  const auto devices = listCaptureDevices();
  EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.name == "Brivane Audio In 8"; }));
  {
    AudioCapture capture("Brivane Audio In 2", "1 + 2", ring);
    ASSERT_TRUE(capture.ok) << capture.error;
    QProcess play;
    play.start("paplay", {"-d", "brivane_in_2", tone(48000, 3)});
    const bool got = settle(*ring, 24000, 4000);
    play.terminate();
    play.waitForFinished();
    ASSERT_TRUE(got);
    ring->drop(4800);
    EXPECT_NEAR(frequency(*ring, 9600), 1000.0, 10.0);
  }
  vaudio::resetDevices(true);
}

}  // namespace
}  // namespace brv::test

namespace brv::test {

class DeviceModel : public SoundServer {};

TEST_F(DeviceModel, DevicesCarryTheirUidAndFormatAndAreNeverLoadedTwice) {
  BRV_NEED_PULSE(pulse);
  // The Audio In devices another instance or the install file made: no
  // owner of ours on them.
  for (int n = 1; n <= 8; ++n)
    pactl({"load-module", "module-null-sink", QString("sink_name=brivane_in_%1").arg(n), "format=float32le", "rate=48000",
           "channels=2", QString("sink_properties=brivane.uid=Brivane.in.%1").arg(n)});
  ServerTapEngine engine;
  AudioOutputsSettings settings;
  settings.master.virtualDevice = true;
  vaudio::applyDevices(engine, settings);
  EXPECT_EQ(vaudio::loadedMask(), 0x1);  // only the master's
  EXPECT_EQ(vaudio::usedMask(), 0x101);
  const QString sinks = pactl({"list", "short", "sinks"});
  EXPECT_FALSE(sinks.contains("brivane_in_1.2")) << sinks.toStdString();
  EXPECT_TRUE(sinks.contains("brivane_master_feed\tmodule-null-sink.c\tfloat32le 2ch 48000Hz"))
      << sinks.toStdString();
  EXPECT_TRUE(pactl({"list", "short", "sources"}).contains("brivane_master\tmodule-remap-source.c\tfloat32le 2ch 48000Hz"));
  const QString longSinks = pactl({"list", "sinks"});
  EXPECT_TRUE(longSinks.contains("brivane.uid = \"Brivane.bus.M.feed\""));
  EXPECT_TRUE(longSinks.contains("device.description = \"Brivane Master (feed)\""));
  const QString longSources = pactl({"list", "sources"});
  EXPECT_TRUE(longSources.contains("brivane.uid = \"Brivane.bus.M\""));
  EXPECT_TRUE(longSources.contains("device.description = \"Brivane Master\""));
  // Unchanged settings change nothing; at quit only our own modules go.
  const QString modules = pactl({"list", "short", "modules"});
  vaudio::applyDevices(engine, settings);
  EXPECT_EQ(pactl({"list", "short", "modules"}), modules);
  vaudio::resetDevices(true);
  const QString after = pactl({"list", "short", "sinks"});
  EXPECT_FALSE(after.contains("brivane_master_feed"));
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(after.contains(QString("brivane_in_%1\t").arg(n))) << n;
}

// The loop the server carries for an Audio In device: silence before any
// write, what was written while in step, and silence again after the
// writer stopped, never its old frames.
TEST_F(DeviceModel, AudioInLoopHearsSilenceThenTheWriterThenSilence) {
  BRV_NEED_PULSE(pulse);
  if (!hasSox()) GTEST_SKIP() << "sox is not installed";
  ServerTapEngine engine;
  AudioOutputsSettings settings;
  vaudio::applyDevices(engine, settings);
  auto ring = std::make_shared<AudioRing>(2, 96000);
  vaudio::InputCapture capture(2, ring);
  ASSERT_TRUE(capture.ok) << capture.error;
  auto silent = [&](std::size_t frames) {
    std::vector<float> s(frames * 2);
    ring->read(s.data(), frames);
    return std::all_of(s.begin(), s.end(), [](float v) { return v == 0.0f; });
  };
  ASSERT_TRUE(settle(*ring, 9600, 10000));
  EXPECT_TRUE(silent(ring->queued()));

  QProcess play;
  play.start("paplay", {"-d", "brivane_in_3", tone(48000, 3)});
  double heard = 0;
  waitFor([&] {
    if (ring->queued() < 9600) return false;
    heard = frequency(*ring, ring->queued());
    return std::abs(heard - 1000.0) <= 10.0;
  }, 20000);
  EXPECT_NEAR(heard, 1000.0, 10.0);
  ASSERT_TRUE(play.waitForFinished(30000));
  QThread::msleep(300);
  ring->drop(ring->queued());
  ASSERT_TRUE(settle(*ring, 9600, 10000));
  EXPECT_TRUE(silent(9600));
  vaudio::resetDevices(true);
}

}  // namespace brv::test

namespace brv::test {
namespace {

// Each channel's loudness (RMS) of interleaved float frames recorded with
// `channels` channels, over the last `frames` frames.
std::vector<double> channelLevels(const QByteArray& got, int channels, int frames) {
  const auto* samples = reinterpret_cast<const float*>(got.constData());
  const int total = static_cast<int>(got.size() / (4 * channels));
  std::vector<double> sums(static_cast<std::size_t>(channels), 0.0);
  const int first = std::max(0, total - frames);
  for (int i = first; i < total; ++i)
    for (int c = 0; c < channels; ++c)
      sums[c] += double(samples[i * channels + c]) * samples[i * channels + c];
  for (double& s : sums) s = std::sqrt(s / std::max(1, total - first));
  return sums;
}

// A playback device's channel choice reaches the chosen channels of a
// four-channel device and no others: "3 + 4" the third and fourth, "3" the
// third alone, "1 + 2" the first two, as another application records the
// device's monitor.
TEST(SoundServerChannels, TheChosenChannelsAndNoOthersCarryTheSound) {
  PrivatePulse pulse;
  BRV_NEED_PULSE(pulse);
  if (QStandardPaths::findExecutable("parec").isEmpty()) GTEST_SKIP() << "parec is missing";
  QString out;
  ASSERT_EQ(
      PrivatePulse::run(
          "pactl",
          {"load-module", "module-null-sink", "sink_name=quad", "channels=4", "rate=48000"}, &out),
      0);
  const QString module = out.trimmed();
  ASSERT_EQ(PrivatePulse::run("pactl", {"set-default-sink", "quad"}), 0);
  setAudioBackend(AudioBackend::Real);
  for (const auto& [choice, expected] : std::vector<std::pair<std::string, std::vector<bool>>>{
           {"3 + 4", {false, false, true, true}},
           {"3", {false, false, true, false}},
           {"1 + 2", {true, true, false, false}}}) {
    SCOPED_TRACE(choice);
    AudioDeviceOut device("default", choice, nullptr);
    ASSERT_TRUE(device.ok) << device.error;
    QProcess rec;
    rec.start("parec", {"-d", "quad.monitor", "--latency-msec=20", "--format=float32le",
                        "--rate=48000", "--channels=4"});
    ASSERT_TRUE(rec.waitForStarted());
    QByteArray got;
    std::vector<float> block(960);
    double phase = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    std::vector<double> levels;
    // The tone plays until the last quarter second of the recording holds
    // it on some channel (a loaded machine may leave the server without
    // samples for a while), for up to 20 s.
    while (clock.elapsed() < 20000) {
      for (; written * 10 <= clock.elapsed(); ++written) {
        for (int i = 0; i < 480; ++i, phase += 2 * M_PI * 1000 / 48000)
          block[2 * i] = block[2 * i + 1] = 0.5f * float(std::sin(phase));
        device.write(block.data(), 480);
      }
      rec.waitForReadyRead(5);
      got += rec.readAllStandardOutput();
      if (got.size() >= 12000 * 16) {
        levels = channelLevels(got, 4, 12000);
        if (*std::max_element(levels.begin(), levels.end()) > 0.2) break;
      }
    }
    rec.terminate();
    rec.waitForFinished();
    ASSERT_EQ(levels.size(), 4u);
    for (int c = 0; c < 4; ++c) {
      if (expected[c])
        EXPECT_GT(levels[c], 0.2) << "channel " << c + 1;
      else
        EXPECT_LT(levels[c], 0.01) << "channel " << c + 1;
    }
  }
  PrivatePulse::run("pactl", {"unload-module", module});
}

}  // namespace
}  // namespace brv::test
