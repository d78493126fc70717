// What a hostile NDI or OMT sender costs a receiving input, through each
// stand-in runtime: one sound block that declares a sample rate of 1 Hz
// (2 channels of 3,000 samples, 24 KB), then 8192x8192 UYVY pictures once a
// second, then the input removed. Prints the process's resident memory
// before, after the sound block, at its peak while the pictures come, a
// second after they stop and once the input is gone, with what the input
// did with them (sound frames queued, pictures dropped).
//
//     ./build/bench/netvideo_hostile_senders_bench [--pictures N]
//
// Needs the stand-in runtimes built beside it (ninja brv_standin_ndi
// brv_standin_omt).
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_loader.h"
#include "outputs/netvideo/ndi/ndi_source.h"
#include "outputs/netvideo/omt/omt_discovery.h"
#include "outputs/netvideo/omt/omt_loader.h"
#include "outputs/netvideo/omt/omt_source.h"
#include "state/input_state.h"

namespace {

using namespace brv;
using Clock = std::chrono::steady_clock;

// Reads the kernel's VmRSS line, which is in kB, and divides by 1024: "VmRSS: 204800 kB" gives
// 200. Returns -1 when the file cannot be opened or has no such line, so a negative figure in the
// report means "not known".
double residentMb() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

// Polls `done` about every 10 ms and runs the Qt event loop's pending work in between, so events
// queued to this thread still arrive while it waits. The last call after the deadline catches a
// condition met during the final sleep. With a predicate that is always false it serves as a pause
// of `ms` that keeps events flowing.
bool waitFor(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string hostName() {
  char buf[256] = {};
  // One byte less than the zeroed buffer, so the name stays terminated even if it is cut short.
  gethostname(buf, sizeof buf - 1);
  std::string s = buf[0] ? buf : "LOCALHOST";
  // The cast matters: toupper is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// One runtime's sender and input, as the bench drives them.
struct Runtime {
  const char* name;
  std::function<std::unique_ptr<Source>()> makeInput;
  // `bytes` is packed UYVY, two bytes a pixel with no padding between rows, so it holds w * 2 * h
  // bytes.
  std::function<void(int w, int h, const std::vector<std::uint8_t>&)> sendPicture;
  // The samples are planar: the whole first channel, then the whole second, with size / channels
  // samples in each.
  std::function<void(int rate, int channels, const std::vector<float>&)> sendSound;
};

// Runs the whole scenario on one fresh input. The order carries the meaning: a normal picture must
// be on show before the baseline is read, so the cost of connecting is not charged to the sound
// block or the huge pictures.
void measure(const Runtime& r, int pictures) {
  std::vector<std::uint8_t> small(std::size_t(1920) * 2 * 1080, 0x80);
  std::vector<std::uint8_t> huge(std::size_t(8192) * 8192 * 2, 0x80);  // touched: in the baseline
  std::unique_ptr<Source> input = r.makeInput();
  input->start();
  const bool shown = waitFor(
      [&] {
        // Sent again on every poll, so it does not matter if the first ones go out before the
        // input is connected.
        r.sendPicture(1920, 1080, small);
        auto f = input->feed->current();
        return f && f->width == 1920;
      },
      20000);
  if (!shown) {
    std::printf("%s: the input showed no picture from the stand-in\n", r.name);
    return;
  }
  std::shared_ptr<AudioRing> ring = input->audioRing.load();
  const double before = residentMb();
  // 6,000 values over 2 channels are 3,000 samples each, which at 1 Hz declares 50 minutes of
  // sound in 24,000 bytes.
  r.sendSound(1, 2, std::vector<float>(6000, 0.5f));
  waitFor([] { return false; }, 1000);
  const double afterSound = residentMb();
  const std::size_t queued = ring ? ring->queued() : 0;

  std::atomic<bool> sampling{true};
  // Starts at the figure after the sound block, so the reported peak is never below it. Only the
  // sampler writes it from here on, which is why a separate load and store are enough.
  std::atomic<double> peak{afterSound};
  // A thread of its own, because this one is busy inside sendPicture and would miss a short peak
  // there.
  std::thread sampler([&] {
    while (sampling.load()) {
      const double mb = residentMb();
      if (mb > peak.load()) peak.store(mb);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // A negative count is taken as 0, so it cannot inflate the difference: from -1 to 5 gives 5
  // dropped, not 6.
  const std::int64_t droppedBefore = std::max<std::int64_t>(input->droppedFrames(), 0);
  for (int i = 0; i < pictures; ++i) {
    r.sendPicture(8192, 8192, huge);
    waitFor([] { return false; }, 1000);
  }
  // The loop pauses after the last picture too, so this is read a second after it.
  const double afterPictures = residentMb();
  sampling.store(false);
  sampler.join();
  const std::int64_t dropped = input->droppedFrames() - droppedBefore;
  // Taken before the reset below, since the feed is reached through the input. Without a current
  // picture the report shows 0x0.
  const auto current = input->feed->current();
  input.reset();
  waitFor([] { return false; }, 500);
  const double gone = residentMb();
  std::printf("%s input (stand-in runtime)\n", r.name);
  std::printf("  resident memory before: %.0f MB\n", before);
  std::printf("  after one 1 Hz sound block: %.0f MB (%zu frames queued for the mixer)\n",
              afterSound, queued);
  std::printf(
      "  %d pictures of 8192x8192: peak %.0f MB, a second after the last %.0f MB (%lld dropped, "
      "%dx%d shown)\n",
      pictures, peak.load(), afterPictures, static_cast<long long>(dropped),
      current ? current->width : 0, current ? current->height : 0);
  std::printf("  after the input is removed: %.0f MB\n", gone);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which chooses its platform plugin when constructed. A
  // value already set is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  int pictures = 5;
  // The bound leaves room for a value after the flag, so a trailing "--pictures" is ignored. Zero
  // or text that is not a number becomes 1.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--pictures") == 0) pictures = std::max(1, std::atoi(argv[++i]));
  const QString standins = QCoreApplication::applicationDirPath() + "/../standin";
  if (!QFileInfo::exists(standins + "/ndi/libndi.so.6") ||
      !QFileInfo::exists(standins + "/omt/libomt.so")) {
    std::fprintf(stderr, "no stand-in runtimes under %s (ninja brv_standin_ndi brv_standin_omt)\n",
                 qPrintable(standins));
    return 1;
  }
  // Deleted with its contents when main returns, after both runs are over.
  QTemporaryDir announcements;
  // The environment is set before either runtime is asked for below.
  setenv("BRV_STANDIN_DIR", announcements.path().toUtf8().constData(), 1);
  setenv("NDI_RUNTIME_DIR_V6", (standins + "/ndi").toUtf8().constData(), 1);
  setenv("OMT_RUNTIME_DIR", (standins + "/omt").toUtf8().constData(), 1);
  ndi::resetForTests();
  omt::resetForTests();
  const ndi::Lib* ndiLib = ndi::lib();
  const omt::Lib* omtLib = omt::lib();
  if (!ndiLib || !omtLib) {
    std::fprintf(stderr, "the stand-in runtimes did not load\n");
    return 1;
  }
  std::printf("A sender declaring 1 Hz sound and 8192x8192 pictures, %d pictures a second apart\n",
              pictures);

  ndi::send_create_t ndiSettings;
  ndiSettings.p_ndi_name = "Hostile";
  ndi::send_instance_t ndiSender = ndiLib->send_create(&ndiSettings);
  measure({"NDI",
           [] {
             InputState in;
             in.key = "ndi-1";
             in.type = "NDI";
             // Has to name the sender created above: the machine's name, then the sender's name in
             // brackets.
             in.source.deviceLabel = hostName() + " (Hostile)";
             return std::make_unique<NdiSource>(in);
           },
           [&](int w, int h, const std::vector<std::uint8_t>& bytes) {
             ndi::video_frame_v2_t f;
             f.xres = w;
             f.yres = h;
             f.line_stride_in_bytes = w * 2;
             // The frame points into the caller's buffer, which `measure` keeps until it returns;
             // the cast only satisfies the non-const field.
             f.p_data = const_cast<std::uint8_t*>(bytes.data());
             ndiLib->send_send_video_v2(ndiSender, &f);
           },
           [&](int rate, int channels, const std::vector<float>& planar) {
             ndi::audio_frame_v3_t a;
             a.sample_rate = rate;
             a.no_channels = channels;
             a.no_samples = int(planar.size()) / channels;
             // Bytes from one channel to the next: 3,000 samples of 4 bytes put the second channel
             // at 12,000.
             a.channel_stride_in_bytes = a.no_samples * 4;
             a.p_data = reinterpret_cast<std::uint8_t*>(const_cast<float*>(planar.data()));
             ndiLib->send_send_audio_v3(ndiSender, &a);
           }},
          pictures);
  // `measure` has already removed its input here. Both runs share one process, so memory still
  // held after this one is part of OMT's "before" figure.
  ndiLib->send_destroy(ndiSender);
  ndi::stopDiscovery();

  omt::send_t omtSender = omtLib->send_create("Hostile", 0);
  measure({"OMT",
           [] {
             InputState in;
             in.key = "omt-1";
             in.type = "OMT";
             in.source.deviceLabel = hostName() + " (Hostile)";
             return std::make_unique<OmtSource>(in);
           },
           [&](int w, int h, const std::vector<std::uint8_t>& bytes) {
             omt::MediaFrame f;
             f.type = omt::kTypeVideo;
             f.codec = omt::kUyvy;
             f.width = w;
             f.height = h;
             f.frameRateN = 30;
             f.frameRateD = 1;
             f.data = const_cast<std::uint8_t*>(bytes.data());
             // Multiplied as size_t and then narrowed: 8192 * 2 * 8192 is 134,217,728, which fits
             // an int.
             f.dataLength = int(std::size_t(w) * 2 * h);
             omtLib->send(omtSender, &f);
           },
           [&](int rate, int channels, const std::vector<float>& planar) {
             omt::MediaFrame f;
             f.type = omt::kTypeAudio;
             f.codec = omt::kFpa1;
             f.sampleRate = rate;
             f.channels = channels;
             f.samplesPerChannel = int(planar.size()) / channels;
             f.data = const_cast<float*>(planar.data());
             // The length of all channels together, 24,000 bytes for the 6,000 values, unlike the
             // per-channel stride given to NDI.
             f.dataLength = int(planar.size() * 4);
             omtLib->send(omtSender, &f);
           }},
          pictures);
  omtLib->send_destroy(omtSender);
  omt::stopDiscovery();
  return 0;
}
