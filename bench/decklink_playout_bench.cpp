// What DeckLink capture and playout cost per frame, in one run.
//
// Prints: the conversion of one 10-bit ('v210') picture to 8-bit UYVY at
// 1080p and 2160p beside a memcpy of the same picture, with the share of a
// 25 and a 50 fps frame period it takes; then the playout runner's cost per
// 1080p UYVY frame in direct mode (pooled card frame, picture fill, the SDI
// data layer's frame data, display on a card that only keeps the frame)
// beside a memcpy of the picture.
// Run by hand: ./build/bench/decklink_playout_bench
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_main.h"
#include "sdi/decklink/capture/frame_convert.h"
#include "sdi/decklink/output/runner.h"

namespace {

using namespace brv;
using namespace brv::dlapi;

// Times v210 conversion and direct-mode playout with no card present: the two classes here stand
// in for the DeckLink frame and output interfaces. The runner asks the output for frames, fills
// the bytes they own and hands them back for display, which only raises a counter. Frames are heap
// objects that live by their reference count, while the output is a local of main whose count does
// nothing. main runs both conversions first, then the runner, and drops the pool before the output
// reference.
class BenchFrame : public IDeckLinkMutableVideoFrame {
 public:
  BenchFrame(long w, long h, long row, std::uint32_t pixel) : w_(w), h_(h), row_(row), pixel_(pixel), bytes_(std::size_t(row * h)) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  // The new count is kept in a local because refs_ can't be read once the object is gone. Since
  // the last release deletes the frame, one may only be created with new.
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  long GetWidth() override { return w_; }
  long GetHeight() override { return h_; }
  long GetRowBytes() override { return row_; }
  BMDPixelFormat GetPixelFormat() override { return pixel_; }
  BMDFrameFlags GetFlags() override { return 0; }
  // The pointer stays valid as long as the frame does, because the vector is sized in the
  // constructor and never resized.
  HRESULT GetBytes(void** buffer) override {
    *buffer = bytes_.data();
    return S_OK;
  }
  HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode**) override { return E_FAIL; }
  HRESULT SetFlags(BMDFrameFlags) override { return S_OK; }
  HRESULT SetTimecodeFromComponents(BMDTimecodeFormat, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                    BMDTimecodeFlags) override {
    return S_OK;
  }
  HRESULT SetTimecodeUserBits(BMDTimecodeFormat, BMDTimecodeUserBits) override { return S_OK; }

 private:
  long w_, h_, row_;
  std::uint32_t pixel_;
  std::vector<std::uint8_t> bytes_;
  // Starts at one, so whoever receives the frame from CreateVideoFrame already owns a reference
  // and frees it with a single Release.
  std::atomic<ULONG> refs_{1};
};

// A card that keeps nothing but the count of frames displayed.
class BenchOutput : public IDeckLinkOutput {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts keep any sequence of AddRef and Release from destroying an object that lives
  // on the stack.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator**) override { return E_FAIL; }
  HRESULT EnableVideoOutput(BMDDisplayMode, BMDVideoOutputFlags) override { return S_OK; }
  HRESULT DisableVideoOutput() override { return S_OK; }
  HRESULT CreateVideoFrame(long w, long h, long row, BMDPixelFormat format, BMDFrameFlags,
                           IDeckLinkMutableVideoFrame** frame) override {
    *frame = new BenchFrame(w, h, row, format);
    return S_OK;
  }
  // No reference is taken, so the caller's own references alone decide when the frame can be
  // reused or freed.
  HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame*) override {
    ++shown;
    return S_OK;
  }
  // Scheduling is refused, so a picture can only be counted through DisplayVideoFrameSync.
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame*, BMDTimeValue, BMDTimeDuration, BMDTimeScale) override { return E_FAIL; }
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback*) override { return S_OK; }
  HRESULT GetBufferedVideoFrameCount(std::uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT EnableAudioOutput(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return S_OK; }
  HRESULT DisableAudioOutput() override { return S_OK; }
  // Claims every sample was taken, which leaves a caller no remainder to send again.
  HRESULT WriteAudioSamplesSync(void*, std::uint32_t n, std::uint32_t* written) override {
    *written = n;
    return S_OK;
  }
  HRESULT GetBufferedAudioSampleFrameCount(std::uint32_t* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT ScheduleAudioSamples(void*, std::uint32_t, BMDTimeValue, BMDTimeScale, std::uint32_t*) override {
    return E_FAIL;
  }
  HRESULT StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double) override { return E_FAIL; }
  HRESULT StopScheduledPlayback(BMDTimeValue, BMDTimeValue*, BMDTimeScale) override { return S_OK; }
  HRESULT GetScheduledStreamTime(BMDTimeScale, BMDTimeValue*, double*) override { return E_FAIL; }
  HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*, BMDTimeValue*) override {
    return E_FAIL;
  }
  int shown = 0;
};

void conversion(int width, int height) {
  // v210 rows come in blocks of 48 pixels and 128 bytes, rounded up: 1920 gives 40 blocks or 5120
  // bytes, 3840 gives 80 blocks or 10240 bytes.
  const int v210Row = ((width + 47) / 48) * 128;
  std::vector<std::uint8_t> v210(std::size_t(v210Row) * std::size_t(height), 0x5a);
  std::vector<std::uint8_t> uyvy(std::size_t(width) * 2 * std::size_t(height));
  // Sized as the v210 picture, not the UYVY one, so at 1080p the memcpy moves 5,529,600 bytes
  // while the conversion writes 4,147,200.
  std::vector<std::uint8_t> copy(v210.size());
  const double convert = bench::medianMs(30, [&](int) {
    dl::v210ToUyvy(v210.data(), v210Row, uyvy.data(), width * 2, width, height);
  });
  const double memcpyMs = bench::medianMs(30, [&](int) { std::memcpy(copy.data(), v210.data(), v210.size()); });
  // 40 and 20 are the frame periods in milliseconds, so a 2 ms conversion prints as 5 % and 10 %.
  std::printf("v210 -> UYVY %dx%d: %.3f ms; memcpy of the v210 frame: %.3f ms (%.2f x); %.1f %% of a 25 fps frame, "
              "%.1f %% of a 50 fps frame\n",
              width, height, convert, memcpyMs, convert / memcpyMs, convert / 40.0 * 100, convert / 20.0 * 100);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  conversion(1920, 1080);
  conversion(3840, 2160);

  // Declared before the runner so that it is destroyed after it; the runner holds a pointer to it.
  BenchOutput output;
  decklink::Runner runner;
  runner.output = dl::Ref<IDeckLinkOutput>::adopt(&output);
  runner.width = 1920;
  runner.height = 1080;
  // UYVY takes two bytes a pixel, so 1920 pixels make 3840. Both row sizes must agree with the
  // picture allocated below.
  runner.sourceRowBytes = runner.frameRowBytes = 3840;
  runner.mode.fps = 25;
  // 1000 / 25000 is 1/25 s, the same rate as fps; change the three values together.
  runner.mode.frameDuration = 1000;
  runner.mode.timeScale = 25000;
  runner.direct = true;
  const decklink::Runner::Bytes picture(std::size_t(3840) * 1080, 0x80);
  std::vector<std::uint8_t> copy(picture.size());
  const double play = bench::medianMs(60, [&](int) { runner.playPicture(picture, 0); });
  const double memcpyMs = bench::medianMs(60, [&](int) { std::memcpy(copy.data(), picture.data(), picture.size()); });
  // The shown count tells whether the timed calls really reached the card's display step.
  std::printf("runner, one 1080p UYVY frame in direct mode: %.3f ms; memcpy of the picture: %.3f ms (%.2f x); "
              "%d frames shown\n",
              play, memcpyMs, play / memcpyMs, output.shown);
  // Pooled frames were made by the output, so they go back while the runner still holds it.
  runner.releasePool();
  runner.output.reset();
  return 0;
}
