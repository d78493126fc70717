// brv-audio-check: runs the audio engine on its own thread and clock with a
// test signal on the master, plays the master on a device, and prints the
// mixer's statistics and the master's output peak once a second.
//
//   brv-audio-check [--tone M,Tone] [--device default] [--seconds 3]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio/engine/mixer.h"
#include "engine/mix/mix_config.h"

namespace {

// The position in this list is the signal number put in the config, so the order matters:
// "LeftRight" gives 2. A name that isn't listed, or is written in another case, gives -1 from
// indexOf and is raised to 0, the same as Off.
int toneNumber(const QString& name) {
  const QStringList names = {"Off", "Tone", "LeftRight", "Pink", "Beep"};
  return std::max(0, static_cast<int>(names.indexOf(name)));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption(
      {"tone", "Output,Signal (M, A-G or H; Off, Tone, LeftRight, Pink, Beep)", "tone", "M,Tone"});
  parser.addOption({"device", "Playback device of the output", "name", "default"});
  parser.addOption({"seconds", "How long to run", "s", "3"});
  parser.process(app);

  // value() returns an empty string past the end of the list, so "B" without a comma selects bus B
  // with signal 0.
  const QStringList tone = parser.value("tone").split(',');
  const QString output = tone.value(0);
  const int signal = toneNumber(tone.value(1));
  // Text that isn't a number reads as 0 and is raised to 1, so the loop below prints at least one
  // line.
  const int seconds = std::max(1, parser.value("seconds").toInt());

  brv::audio::Mixer mixer;
  auto config = std::make_shared<brv::MixConfig>();
  config->version = 1;
  config->master.active = true;
  config->master.meters = mixer.meters(brv::kMasterMeters);
  std::string deviceOutput = "master";
  std::string metersName = brv::kMasterMeters;
  if (output == "H") {
    config->headphonesTone = signal;
    deviceOutput = "headphones";
    metersName = brv::kHeadphonesMeters;
  } else if (output.size() == 1 && output[0] >= 'A' && output[0] <= 'G') {
    const char letter = output[0].toLatin1();
    // 'A' gives index 0 and 'G' gives 6; the range test above keeps other letters out.
    brv::BusConfig& bus = config->buses[static_cast<std::size_t>(letter - 'A')];
    bus.active = true;
    bus.testTone = signal;
    metersName = brv::busMetersName(letter);
    bus.meters = mixer.meters(metersName);
    deviceOutput = std::string(1, letter);
  } else {
    config->master.testTone = signal;
  }
  mixer.setDevice(deviceOutput, parser.value("device").toStdString(), "");
  mixer.setConfig(config);
  mixer.start();
  // Uses the name chosen above, so the printed peaks belong to the output under test and not
  // always to the master.
  const auto meters = mixer.meters(metersName);
  const auto start = std::chrono::steady_clock::now();
  for (int s = 1; s <= seconds; ++s) {
    // Each wake-up is counted from the fixed start, so the time spent printing doesn't add up to
    // drift.
    std::this_thread::sleep_until(start + std::chrono::seconds(s));
    const auto stats = mixer.stats();
    // An output with no entry in stats.devices prints "none" and -1, which tells it apart from an
    // open device with 0 underruns.
    std::printf("t %d blocks %lld late %lld peak %.4f %.4f device %s underruns %lld\n", s,
                static_cast<long long>(stats.blocks), static_cast<long long>(stats.late),
                meters->postL.load(), meters->postR.load(),
                stats.devices.count(deviceOutput) ? "open" : "none",
                static_cast<long long>(
                    stats.devices.count(deviceOutput) ? stats.devices.at(deviceOutput) : -1));
    std::fflush(stdout);
  }
  mixer.stop();
  return 0;
}
