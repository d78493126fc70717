// The source of a DeckLink input: opens the input side of one device, picks
// its connector, mode and pixel format, enables embedded audio, decides
// whether ancillary data is read, starts the streams and reports the
// input's size, rate, sound and errors. Frames arrive on the driver's
// threads through the callback object (capture_callback.cpp).
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "decklink/device.h"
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

  // ---- for the callback (driver threads) -----------------------------------
  void arrived(dlapi::IDeckLinkVideoInputFrame* frame, dlapi::IDeckLinkAudioInputPacket* audio);
  void formatChanged(dlapi::BMDFormatChangedEvents events, dlapi::IDeckLinkDisplayMode* mode,
                     dlapi::BMDDetectedVideoInputFormatFlags flags);
  void reportFormat(dlapi::IDeckLinkDisplayMode* mode, dlapi::BMDDetectedVideoInputFormatFlags flags);
  void setSignal(bool noSignal, int width, int height);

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
};

}  // namespace brv::dl
