// brv-source-probe: runs one input source outside the application and
// reports once per second what it delivers.
//
//   brv-source-probe (--json TEXT | FILE) [--seconds N] [--point X,Y]...
//
// The input is an input's JSON (as in a preset: "type", "source", ...). The
// source is built through the source registry, started, updated at 60 Hz
// and its audio ring drained as the mixer would. Each second prints the
// frames made current, the current frame's format code, size, the measured
// rate, the ring's channel count, the audio frames written and their peaks,
// and the samples at the given points.
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "engine/sources/source_registry.h"
#include "sources/base/frame_pixels.h"
#include "state/input_state.h"
#include "sources/sources_module.h"

namespace {

// Turns the command line into Options and its JSON into an InputState, from which the registry
// builds the source under test. The main loop then updates that source tick by tick, drains its
// ring into an AudioTally and passes the tally to the report once a second. The source's callbacks
// print their own lines as they fire, so they share one mutex with the report. Callbacks, loop and
// rate are set before the source starts.
struct Options {
  std::string json;
  double seconds = 3;
  std::vector<std::pair<int, int>> points;
};

int usage() {
  std::fprintf(stderr,
               "usage: brv-source-probe (--json TEXT | FILE) [--seconds N] [--point X,Y]...\n");
  return 2;
}

// Returns false for anything it cannot use, which main answers with the usage text. An option
// given last without its value falls through to the final branch and is refused too. A bare
// argument counts as the file only while no JSON has been read.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--json" && hasValue) {
      options.json = argv[++i];
    } else if (arg == "--seconds" && hasValue) {
      // Text that is not a number becomes 0 here, and main's loop then makes no report.
      options.seconds = std::atof(argv[++i]);
    } else if (arg == "--point" && hasValue) {
      int x = 0, y = 0;
      if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2) return false;
      options.points.emplace_back(x, y);
    } else if (!arg.empty() && arg[0] != '-' && options.json.empty()) {
      QFile file(QString::fromLocal8Bit(arg.c_str()));
      if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", arg.c_str());
        return false;
      }
      options.json = file.readAll().toStdString();
    } else {
      return false;
    }
  }
  // An empty file counts as no input at all.
  return !options.json.empty();
}

// Held around each print to standard output once the source exists, so a callback on another
// thread cannot split a report line.
std::mutex printMutex;

// Names just the fields that are set. The text is put together before the lock is taken, which
// keeps the lock short.
void printInfo(const brv::SourceInfo& info) {
  std::string text = "info:";
  if (info.width) text += " size " + std::to_string(info.width) + "x" + std::to_string(info.height);
  if (info.fps > 0) text += " fps " + std::to_string(info.fps);
  if (info.duration) text += " duration " + std::to_string(*info.duration);
  if (info.hasAudio) text += std::string(" audio ") + (*info.hasAudio ? "yes" : "no");
  if (info.audioChannels) text += " channels " + std::to_string(*info.audioChannels);
  if (info.error) text += " error \"" + *info.error + "\"";
  if (info.clearError) text += " clear-error";
  std::lock_guard lock(printMutex);
  std::printf("%s\n", text.c_str());
  // A pipe would otherwise hold lines back in its buffer.
  std::fflush(stdout);
}

// What the audio side saw during one second.
struct AudioTally {
  std::int64_t frames = 0;
  // Highest absolute sample of each channel; empty until a ring has been drained.
  std::vector<float> peaks;
};

// Reads until the ring returns 0, adding to what earlier ticks of the same second left in the
// tally.
void drain(brv::AudioRing& ring, AudioTally& tally) {
  const int channels = ring.channels();
  std::vector<float> block(static_cast<std::size_t>(channels) * 1024);
  // Resizing zeroes just the newly added channels, so peaks already found this second stay.
  tally.peaks.resize(static_cast<std::size_t>(channels), 0.f);
  // The ring counts in frames, so the block has room for 1024 frames of all channels.
  while (std::size_t n = ring.read(block.data(), 1024)) {
    tally.frames += static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n * static_cast<std::size_t>(channels); ++i) {
      // Samples are interleaved: with 2 channels, sample 7 belongs to channel 1.
      float& peak = tally.peaks[i % static_cast<std::size_t>(channels)];
      peak = std::max(peak, std::fabs(block[i]));
    }
  }
}

void report(int second, brv::Source& source, std::int64_t frames, const AudioTally& audio,
            int ringChannels, const Options& options) {
  std::string line = "second " + std::to_string(second) + ": frames " + std::to_string(frames);
  // Fetched once, so format, size and points all describe the same frame even if a newer one
  // arrives meanwhile.
  const std::shared_ptr<const brv::VideoFrame> frame = source.feed->current();
  if (frame) {
    line += " fmt " + std::to_string(static_cast<int>(frame->format)) + " size " +
            std::to_string(frame->width) + "x" + std::to_string(frame->height);
  } else {
    line += " fmt - size -";
  }
  char fps[32];
  std::snprintf(fps, sizeof fps, " fps %.2f", source.measuredFps());
  line += fps;
  line += " ring " + (ringChannels ? std::to_string(ringChannels) : std::string("-"));
  line += " written " + std::to_string(audio.frames) + " peaks";
  if (audio.peaks.empty()) line += " -";
  for (float peak : audio.peaks) {
    char text[32];
    std::snprintf(text, sizeof text, " %.3f", peak);
    line += text;
  }
  for (const auto& [x, y] : options.points) {
    line += " (" + std::to_string(x) + "," + std::to_string(y) + ")=";
    // Without a frame, or when the sampler returns nothing for the point, a dash is printed.
    const auto samples = frame ? brv::samplePixel(*frame, x, y) : std::nullopt;
    if (!samples) {
      line += "-";
      continue;
    }
    line += std::to_string((*samples)[0]) + "," + std::to_string((*samples)[1]) + "," +
            std::to_string((*samples)[2]) + "," + std::to_string((*samples)[3]);
  }
  std::lock_guard lock(printMutex);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before the application object, which picks its platform when constructed. A
  // platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt removes the options it knows from argc and argv, so parse sees just the rest.
  QGuiApplication app(argc, argv);
  Options options;
  if (!parse(argc, argv, options)) return usage();

  brv::InputState input;
  try {
    brv::json::parse(options.json).get_to(input);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "input JSON: %s\n", e.what());
    return 2;
  }
  if (input.key.empty()) input.key = "probe";

  brv::SourceRegistry registry;
  brv::sources::registerBuiltInSources(registry);
  std::unique_ptr<brv::Source> source;
  try {
    source = registry.build(input);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "source: %s\n", e.what());
    return 1;
  }
  if (!source) {
    // A type without a source is reported as a result, with exit code 0; an exception while
    // building gives 1.
    std::printf("no source for type %s\n", input.type.c_str());
    return 0;
  }
  // Set before start() so that nothing the source reports early is lost.
  source->onInfo = printInfo;
  source->onCompleted = [] {
    std::lock_guard lock(printMutex);
    std::printf("completed\n");
  };
  source->onIndex = [](int index) {
    std::lock_guard lock(printMutex);
    std::printf("index %d\n", index);
  };
  source->setLoop(input.loop);
  source->setRate(input.rate);
  source->start();
  if (input.state == "Running") source->play();

  using Clock = std::chrono::steady_clock;
  const Clock::time_point begin = Clock::now();
  const auto tick = std::chrono::microseconds(16667);
  std::int64_t seenCounter = 0;
  AudioTally audio;
  int ringChannels = 0;
  // Part seconds round up: 2.1 gives three reports.
  for (int second = 1; second <= static_cast<int>(std::ceil(options.seconds)); ++second) {
    // Measured from the common start, so a late second does not push back the following ones.
    const Clock::time_point end = begin + std::chrono::seconds(second);
    // Advances from the planned time, not the actual one: after a slow update the next sleeps
    // return at once until the ticks have caught up.
    for (Clock::time_point next = Clock::now(); next < end; next += tick) {
      std::this_thread::sleep_until(next);
      // No event loop runs here, so queued Qt events are delivered by this call.
      app.processEvents();
      const double nowMs = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
      source->update(nowMs, input);
      // The local pointer keeps the ring alive while it is drained, even if the source replaces
      // it.
      if (std::shared_ptr<brv::AudioRing> ring = source->audioRing.load()) {
        ringChannels = ring->channels();
        drain(*ring, audio);
      }
    }
    // The counter is a running total: 60 and then 119 means 59 frames in the second. One read
    // serves both the report and the next start value, so no frame falls between two seconds.
    const std::int64_t counter = source->feed->counter.load();
    report(second, *source, counter - seenCounter, audio, ringChannels, options);
    seenCounter = counter;
    audio = {};
  }
  source.reset();
  return 0;
}
