// The playout of one DeckLink output: pictures the compositor renders for
// its view become card frames kept `lead` frames ahead of the card (or are
// displayed at once in direct mode), each with its block of embedded audio,
// its timecode and its ancillary data. One playout thread per output; the
// card reports completions on its own thread.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sdi/decklink/device.h"
#include "sdi/decklink/output/out_cfg.h"
#include "engine/compositor.h"
#include "engine/view_kind.h"

namespace brv {
struct AudioTap;
}

namespace brv::decklink {

class Runner : public dlapi::IDeckLinkVideoOutputCallback {
 public:
  using Bytes = std::vector<std::uint8_t>;

  Runner() = default;
  ~Runner() override;

  dlapi::HRESULT QueryInterface(dlapi::REFIID, void** out) override {
    if (out) *out = nullptr;
    return dlapi::E_NOINTERFACE;
  }
  // The table of running outputs owns the Runner.
  dlapi::ULONG AddRef() override { return 1; }
  dlapi::ULONG Release() override { return 1; }
  dlapi::HRESULT ScheduledFrameCompleted(dlapi::IDeckLinkVideoFrame* frame,
                                         dlapi::BMDOutputFrameCompletionResult result) override;
  dlapi::HRESULT ScheduledPlaybackHasStopped() override { return dlapi::S_OK; }

  // The playout thread.
  void loop();
  // Plays one picture (sourceRowBytes x height bytes) as a card frame.
  void playPicture(const Bytes& picture, double arrivalMs);
  void fetchAudio(int n, bool silent);
  void noteEvent(const char* text, double value);
  // A free pooled frame with one reference for the caller, or null.
  dlapi::IDeckLinkMutableVideoFrame* takeFrame();
  void fillBlack(dlapi::IDeckLinkMutableVideoFrame* frame);
  void fillPicture(dlapi::IDeckLinkMutableVideoFrame* frame, const Bytes& picture);
  // Attaches timecode and packets; may wrap the frame for HDR metadata.
  dlapi::IDeckLinkVideoFrame* prepareFrame(dlapi::IDeckLinkMutableVideoFrame* frame, std::int64_t slot);
  // Audio block of slot k of the 48 kHz timeline.
  std::int64_t blockStart(std::int64_t k) const;
  void scheduleAudioBlock(std::int64_t k);
  void releasePool();
  // Wakes the thread with a picture (the hook on the GUI thread) or a tick.
  void handOver(Bytes& picture, double arrivalMs);
  void handTick(double arrivalMs);

  ViewKind currentView() {
    std::lock_guard lock(viewMutex);
    return view;
  }

  OutCfg cfg;
  QString deviceId, deviceName, modeName;
  int index = 0;
  int width = 1920, height = 1080;
  std::mutex viewMutex;
  ViewKind view;
  CaptureFormat captureFormat = CaptureFormat::Uyvy;
  std::string captureKey;
  std::atomic<std::uint64_t> frames{0}, dropped{0}, late{0}, packets{0};
  std::uint64_t notReadBack = 0;
  std::atomic<double> latencyMs{0};
  double frameMs = 40;
  dl::Ref<dlapi::IDeckLinkOutput> output;
  dl::Ref<dlapi::IDeckLinkKeyer> keyer;
  std::uint32_t displayMode = 0;
  dl::Mode mode;
  std::uint32_t pixelFormat = dlapi::fourcc("2vuy");
  int sourceRowBytes = 3840, frameRowBytes = 3840;
  int audioChannels = 2, tapChannels = 2;
  int depth = 2;
  bool needsTenBitForAncillary = false, tenBitFrames = false, hdrMetadata = false, highFrameRateTimecode = false;
  bool timecode = false, ancillary = false;
  std::uint64_t sequence = 0;
  std::mutex pendingMutex;
  std::map<void*, std::uint64_t> pending;
  bool keying = false, straightAlpha = false;
  bool direct = true;
  bool running = false;
  bool interlaced = false;
  bool holdingField = false;
  int fieldParity = 0;
  long long heldFrame = -10;
  Bytes heldPicture;
  std::int64_t nextFrame = 0, nextAudio = 0;
  double lead = 1.1;
  double minAhead = 1e9;
  double startMs = 0;
  bool trace = false;
  int aheadCount = 0;
  int window = 75;
  int events = 0;
  int completions = 0, lateRun = 0, grace = 0;
  std::atomic<bool> reanchor{false};
  bool fieldsMode = false;
  std::shared_ptr<AudioTap> tap;
  std::vector<std::int32_t> audioBuffer;
  std::mutex handoffMutex;
  std::condition_variable wake;
  Bytes picture;
  bool pictureReady = false, tick = false;
  double arrivalMs = 0;
  std::vector<dlapi::IDeckLinkMutableVideoFrame*> pool;
  std::mutex poolMutex;
  std::thread thread;
  // What the thread uses of the engine: the compositor and the render rate.
  Compositor* compositor = nullptr;
  std::function<double()> renderFps;

 private:
  void weave(Bytes& newer, const Bytes& older) const;
};

double steadyNowMs();

}  // namespace brv::decklink
