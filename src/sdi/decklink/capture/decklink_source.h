// The source of a DeckLink input: opens the input side of one device, picks
// its connector, mode and pixel format, enables embedded audio, decides
// whether ancillary data is read, starts the streams and reports the
// input's size, rate, sound and errors. Frames arrive on the driver's
// threads through the callback object (capture_callback.cpp).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "sdi/decklink/capture/key_fill_matcher.h"
#include "sdi/decklink/device.h"
#include "engine/sources/source.h"
#include "state/input_source.h"

namespace brv::dl {

class DeckLinkSource : public Source {
 public:
  class Callback;

  explicit DeckLinkSource(const InputState& input);
  ~DeckLinkSource() override;

  bool live() const override { return true; }
  void start() override;
  void apply(const InputState& input) override;
  std::int64_t droppedFrames() const override;
  bool fillKeyStats(FillKeyStats& out) override;
  void resetStats() override;
  void update(double nowMs, const InputState& input) override;

  // ---- for the callback (driver threads) -----------------------------------
  void arrived(dlapi::IDeckLinkVideoInputFrame* frame, dlapi::IDeckLinkAudioInputPacket* audio);
  void formatChanged(dlapi::BMDFormatChangedEvents events, dlapi::IDeckLinkDisplayMode* mode,
                     dlapi::BMDDetectedVideoInputFormatFlags flags);
  void reportFormat(dlapi::IDeckLinkDisplayMode* mode, dlapi::BMDDetectedVideoInputFormatFlags flags);
  void setSignal(bool noSignal, int width, int height);
  // The key side (key_fill.cpp).
  void keyArrived(dlapi::IDeckLinkVideoInputFrame* frame);
  void keyFormatChanged(dlapi::BMDFormatChangedEvents events, dlapi::IDeckLinkDisplayMode* mode,
                        dlapi::BMDDetectedVideoInputFormatFlags flags);
  void pairFill(dlapi::IDeckLinkVideoInputFrame* frame, const std::uint8_t* data, int width, int height,
                int rowBytes, std::uint32_t pixel);
  void setKeyError(const std::string& text);

  // What start chose (tests read them).
  std::uint32_t fillPixelFormat() const { return fillPixelFormat_; }
  bool ancCapture() const { return ancCapture_; }
  bool tenBit() const { return tenBit_; }
  int channels() const { return channels_; }
  int audioPair() const { return audioPair_; }
  double frameRate() const { return frameRate_; }

 private:
  void stop();
  void setError(const std::string& text);
  void reportInfo(SourceInfo info);  // statusLock_ held
  void reportMode(int width, int height, double fps, bool interlaced);
  nlohmann::json params() const;
  void openKey(const Device& fill, const Mode& mode, const nlohmann::json& params, const std::string& connection);
  void closeKey();
  void measureClockOffset();
  void deliverPair(const FillFrame& fill, const KeyPlane* key);

  InputSource settings_;
  Ref<dlapi::IDeckLinkInput> fillInput_;
  Ref<Callback> fillCallback_;
  Ref<dlapi::IDeckLink> deckLink_;
  std::atomic<std::uint32_t> fillPixelFormat_{dlapi::fourcc("2vuy")};
  bool formatDetection_ = false;
  bool fillStarted_ = false;
  bool captureAudio_ = true;
  bool forceYuv_ = false;
  bool ancCapture_ = true;
  bool tenBit_ = false;
  std::atomic<double> frameRate_{25.0};
  std::mutex statusLock_;
  std::atomic<bool> noSignal_{false};
  std::string keyError_;
  std::string reportedError_;
  int channels_ = 2;
  int audioPair_ = 0;
  std::vector<float> audioScratch_;
  std::atomic<double> lastArrival_{0};
  // Key and fill.
  Ref<dlapi::IDeckLinkInput> keyInput_;
  Ref<Callback> keyCallback_;
  std::atomic<std::uint32_t> keyPixelFormat_{dlapi::fourcc("2vuy")};
  bool keyFormatDetection_ = false;
  bool keyPairing_ = false;
  bool keyStarted_ = false;
  std::string keyName_;
  std::atomic<bool> hardwareClock_{true};
  std::atomic<std::int64_t> clockOffset_{0}, lastClockMeasure_{0};
  std::atomic<std::int32_t> fillWidth_{0}, fillHeight_{0};
  std::atomic<std::int64_t> fillDuration_{0};
  std::shared_ptr<std::uint8_t> zeroKeyPlane_;
  std::size_t zeroKeySize_ = 0;
  mutable KeyFillMatcher matcher_;
};

}  // namespace brv::dl
