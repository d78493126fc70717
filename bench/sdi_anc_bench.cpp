// What the SDI ancillary path costs per frame at 59.94 fps: outputFrame
// with captions, teletext, AFD and tally running, beside copying the same
// frame's packets; and `captured` of a frame of 40 packets, beside
// copying those packets. Prints both ratios and outputFrame's share of
// the frame period.
// Run by hand: ./build/bench/sdi_anc_bench
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_main.h"
#include "sdi/codec/afd.h"
#include "sdi/codec/scte104.h"
#include "sdi/data/capture_log.h"
#include "sdi/data/output_path.h"
#include "sdi/data/records.h"
#include "sdi/data/settings.h"

using namespace brv;
using namespace brv::sdidata;

namespace {

// The median of what `rounds` calls of `body` report they spent (ms).
template <typename F>
double medianSpent(int rounds, F&& body) {
  std::vector<double> spent;
  for (int i = 0; i < rounds; ++i) spent.push_back(body(i));
  return bench::median(spent);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const double fps = 60000.0 / 1001;
  SdiSettings s;
  s.teletext = true;
  s.afd = "10";
  s.tcMode = "Free Run";
  replaceSettings(s);
  OnAir air;
  air.program = "cam1";
  for (int c = 1; c <= 8; ++c) air.cameras["cam" + std::to_string(c)] = c;
  air.programKeys = {"cam1"};
  air.previewKeys = {"cam2"};
  setOnAir(air);
  OutView view;
  view.fps = fps;
  view.kind = 3;
  outputStarted(0, view, nlohmann::json::object());
  auto feedText = [] {
    std::lock_guard lock(outputsMutex());
    OutState& out = outputs()[0];
    if (out.captions.chunks.size() < 64) out.captions.addLine("The quick brown fox jumps over the lazy dog");
    out.captionsOn = true;
    if (out.teletext.queue.empty()) out.teletext.show({"The quick brown fox", "jumps over the lazy dog"});
    out.teletextOn = true;
  };

  // Feeding the encoders is the GUI thread's work: only the calls
  // themselves are timed, each on its own.
  using Clock = std::chrono::steady_clock;
  const int frames = 2000;
  uint64_t n = 0;
  std::vector<OutFrame> sample;
  const double buildMs = medianSpent(15, [&](int round) {
    double spent = 0;
    for (int i = 0; i < frames; ++i) {
      if (i % 60 == 0) feedText();
      const auto start = Clock::now();
      OutFrame f = outputFrame(0, view, n, static_cast<int64_t>(n));
      spent += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (round == 0) sample.push_back(std::move(f));
      ++n;
    }
    return spent;
  });
  // The same frames' packets copied, as the cheapest thing a frame could do.
  const double copyMs = medianSpent(15, [&](int) {
    double spent = 0;
    for (const OutFrame& f : sample) {
      const auto start = Clock::now();
      std::vector<sdi::Anc> copy = f.packets;
      spent += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      benchmark::DoNotOptimize(copy);
    }
    return spent;
  });
  const double perFrameUs = buildMs * 1000.0 / frames;
  std::printf("outputFrame at 59.94 (captions, teletext, AFD, tally): %.2f us a frame, %.4f %% of the "
              "%.2f ms frame period\n",
              perFrameUs, perFrameUs / (10.0 * 1001.0 / 60.0), 1000.0 / fps);
  std::printf("copying the same packets: %.2f us a frame; outputFrame / copy = %.2f (target <= 3)\n",
              copyMs * 1000.0 / frames, buildMs / copyMs);

  // A captured frame of 40 packets: 20 kinds, half repeating the last frame.
  std::vector<sdi::Anc> packets;
  for (int k = 0; k < 40; ++k) {
    sdi::Anc a;
    a.did = static_cast<uint8_t>(0x44 + (k % 20) / 10);
    a.sdid = static_cast<uint8_t>(0x04 + k % 10);
    a.line = static_cast<uint32_t>(9 + k % 20);
    a.data.assign(64, static_cast<uint8_t>(k));
    packets.push_back(a);
  }
  packets[0] = {0x41, 0x05, 11, 0, sdi::buildAfd(10, true, 0, 0, 0)};
  packets[1] = {0x41, 0x07, 14, 0, sdi::buildScte104(sdi::Splice{}, 0)};
  const int rounds = 2000;
  const double captureMs = bench::medianMs(15, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      Capture c;
      c.packets = packets;
      c.packetsRead = true;
      c.packets[2].data[0] = static_cast<uint8_t>(i);  // one packet changes every frame
      captured("cam1", std::move(c), fps);
    }
  });
  std::vector<std::vector<sdi::Anc>> held;
  held.reserve(rounds);
  const double heldMs = bench::medianMs(15, [&](int) {
    for (int i = 0; i < rounds; ++i) {
      std::vector<sdi::Anc> c = packets;
      c[2].data[0] = static_cast<uint8_t>(i);
      held.push_back(std::move(c));
    }
    held.clear();
  });
  std::printf("captured, 40 packets: %.2f us a frame; copying them: %.2f us; captured / copy = %.2f "
              "(target <= 3)\n",
              captureMs * 1000.0 / rounds, heldMs * 1000.0 / rounds, captureMs / heldMs);
  return 0;
}
