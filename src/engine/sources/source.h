// The base class of every input source, as the engine drives it: the
// transport operations with harmless defaults, the three callbacks through
// which a source reports back, the flags the engine sets, the frame feed,
// the arrival statistics and the audio ring.
//
// The engine creates, starts, updates and destroys sources on the GUI thread.
// A source produces frames on its own threads and publishes them into its
// feed; its callbacks may be called on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QFile>
#include <QList>
#include <QString>

#include "engine/sources/frame_feed.h"

class QImage;

namespace brv {

class AudioRing;
struct InputState;

// What a source knows about its media; a report carries only what it knows.
struct SourceInfo {
  std::optional<double> duration;  // ms
  std::int32_t width = 0;          // 0: not reported
  std::int32_t height = 0;         // 0: not reported
  double fps = 0;                  // 0 or less: not reported
  std::optional<bool> interlaced;
  std::optional<bool> hasAudio;
  std::optional<std::string> error;  // a message for the user
  bool clearError = false;           // remove an earlier error when `error` is absent
  std::optional<std::int32_t> audioChannels;
};

// Fill and key pairing figures of an SDI fill input; the names are also the
// keys of its JSON form.
struct FillKeyStats {
  std::string keyDevice;
  std::string state;
  std::string clock;  // "hardware" or "host"
  std::int64_t pairs = 0;
  std::int64_t fillDropped = 0;
  std::int64_t keyDropped = 0;
  std::int64_t keyless = 0;
  double skewMs = 0;
  double maxSkewMs = 0;
  bool keyLive = false;
};

// The slides of a presentation: image files in order, or a document whose
// pages are the slides (then `images` is empty).
struct SlideSet {
  QList<QString> images;
  QString document;
  // A remote caller's document, open as it was judged; held while this set
  // is, so that what reads `documentToRead()` reads that file.
  std::shared_ptr<QFile> documentFile;
  // What a reader of the document opens: the open file through
  // /proc/self/fd when there is one, else `document`.
  QString documentToRead() const;
};

class Source {
 public:
  // Called on the publishing thread after each frame of the clock input.
  using FrameArrivedHook = void (*)(const std::string& inputKey);

  // Network figures of a stream input; the caller presets 0, 0, -1, -1, -1
  // and -1 means "not measured".
  struct NetStats {
    double connectedMs = 0;
    std::int64_t bytes = 0;
    double mbps = -1;
    double lossPercent = -1;
    double rttMs = -1;
  };

  explicit Source(const InputState& input);
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  virtual ~Source();

  // ---- statistics ----------------------------------------------------------
  virtual std::int64_t droppedFrames() const { return -1; }  // -1: not counted
  // Pictures the source passed over in its own live queue.
  virtual std::int64_t queueDropped() { return -1; }
  virtual bool netStats(NetStats& out) const { return false; }
  virtual bool fillKeyStats(FillKeyStats& out) { return false; }
  virtual void resetStats() {}

  // ---- transport; called on the GUI thread, never throw ---------------------
  virtual void play() {}
  virtual void pause() {}
  virtual void restart() { seek(0); }
  virtual void seek(double ms) {}
  virtual void setLoop(bool loop) {}
  virtual void setRate(double rate) {}
  virtual double position() const { return 0; }  // ms
  virtual double duration() const { return 0; }  // ms; 0 or less: no length
  virtual bool playing() const { return false; }
  // A live signal that cannot be paused at its origin.
  virtual bool live() const { return false; }
  virtual void selectIndex(int index) {}
  virtual int itemCount() const { return 0; }
  virtual SlideSet slides() { return {}; }
  // Begins producing (threads, capture, the first frame).
  virtual void start() {}
  // Once per engine frame.
  virtual void update(double nowMs, const InputState& input) {}
  // The input's settings changed without changing what the source is.
  virtual void apply(const InputState& input) {}

  // ---- publishing; any one producer thread at a time -----------------------
  // Puts a filled frame into the feed (the queue in queue mode, except for
  // the clock input) and records its arrival.
  void publish(std::shared_ptr<const VideoFrame>&& frame);
  // Publishes a copy of the image (the sources folder implements it).
  void publishImage(const QImage& image);
  // Records one arrival for the rate and jitter figures.
  void measureArrival();
  // Frames per second measured from the arrivals: 0 before ten arrivals or
  // when the last one is more than a second old.
  double measuredFps() const;

  // Makes sure a ring of this many channels (clamped to 1..64) is installed;
  // a ring of the same channel count stays, whatever its capacity.
  void ensureAudioRing(int channels, std::size_t frames);

  // Steady-clock microseconds, the time base of the arrival figures.
  static std::int64_t steadyMicros();

  const std::string key;
  const std::string type;

  std::function<void(const SourceInfo&)> onInfo;
  std::function<void()> onCompleted;
  std::function<void(int)> onIndex;

  // Keep showing the picture already converted (a live source paused live).
  std::atomic<bool> hold{false};
  // This input drives the engine's frame clock.
  std::atomic<bool> clockSource{false};
  // Publish into the feed's queue instead of replacing the latest frame.
  // Written by the GUI thread before each update, read by the producer.
  std::atomic<bool> queueFrames{false};
  // How long after its slot on the frame grid the engine frame now being
  // built runs; a source that picks pictures by a playback clock picks the
  // one due at the slot. Written by the GUI thread before each update.
  std::atomic<std::int64_t> slotLateUs{0};

  const std::shared_ptr<FrameFeed> feed;

  std::atomic<std::int64_t> lastArrivalUs{0};
  std::atomic<double> meanIntervalMs{0};
  std::atomic<double> jitterMs{0};
  std::atomic<std::int32_t> arrivals{0};

  // The input's sound, replaced atomically by the source.
  std::atomic<std::shared_ptr<AudioRing>> audioRing;

  static std::atomic<FrameArrivedHook> frameArrived;
};

}  // namespace brv
