// The key side of a DeckLink input: a second device whose frames become the
// alpha of the fill, paired by capture time.
#include <QString>
#include <chrono>
#include <cstring>

#include "sdi/decklink/capture/capture_callback.h"
#include "sdi/decklink/capture/decklink_source.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/modes.h"
#include "engine/sources/video_frame.h"

namespace brv::dl {

using dlapi::fourcc;

namespace {

std::int64_t steadyUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A missing key and a value of another type both give the fallback, so a malformed setting does
// not throw here.
std::string text(const nlohmann::json& params, const char* key, const std::string& fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

// Opens the second device for the key. A failure leaves through setKeyError, which makes the
// matcher hand out fills without a key instead of holding them back. The streams are not started
// here.
void DeckLinkSource::openKey(const Device& fill, const Mode& mode, const nlohmann::json& p,
                             const std::string& connection) {
  const std::string keyDevice = text(p, "keyDevice", "");
  const std::string keyLabel = text(p, "keyLabel", keyDevice);
  std::optional<Device> key = findDevice(QString::fromStdString(keyDevice));
  // The stored id may no longer be in the list; the label then serves as a second way to find the
  // device.
  if (!key && !keyLabel.empty()) key = findDevice(QString::fromStdString(keyLabel));
  {
    std::lock_guard lock(statusLock_);
    keyName_ = key ? key->name.toStdString() : keyLabel;
  }
  if (!key) return setKeyError("DeckLink device not found: " + keyLabel);
  // The id is compared as well as the pointer, because two lookups can return different driver
  // objects for one device.
  if (key->deckLink.get() == fill.deckLink.get() || key->id == fill.id)
    return setKeyError("the key needs a connector of its own");
  keyInput_ = query<dlapi::IDeckLinkInput>(key->deckLink.get(), dlapi::IID_IDeckLinkInput);
  if (!keyInput_) return setKeyError(keyName_ + " cannot capture");
  const std::int64_t c = connectionOf(QString::fromStdString(text(p, "keyConnection", connection)));
  // connectionOf gives 0 for an unknown name. In that case, or when the device lacks the
  // connector, its present setting stays.
  if (c != 0 && (key->inputConnections & c))
    if (auto config = query<dlapi::IDeckLinkConfiguration>(key->deckLink.get(), dlapi::IID_IDeckLinkConfiguration))
      config->SetInt(fourcc("vicn"), c);
  keyFormatDetection_ = key->formatDetection;
  const Mode* keyMode = nullptr;
  for (const Mode& m : key->inputModes)
    if (m.mode == mode.mode) {
      keyMode = &m;
      break;
    }
  // Without the fill's exact mode, one of the same size and rate is sought. An interlaced fill
  // passes twice its frame rate, so 25 fps is asked for as 50.
  if (!keyMode)
    keyMode = matchMode(key->inputModes, mode.width, mode.height, mode.interlaced ? 2 * mode.fps : mode.fps, false);
  if (!keyMode) {
    keyInput_.reset();
    return setKeyError(keyName_ + " cannot capture " + mode.name.toStdString());
  }
  keyCallback_ = Ref<Callback>::adopt(new Callback(this, true));
  keyInput_->SetCallback(keyCallback_.get());
  keyPixelFormat_ = fourcc("2vuy");
  if (keyInput_->EnableVideoInput(dlapi::BMDDisplayMode(keyMode->mode), keyPixelFormat_,
                                  keyFormatDetection_ ? dlapi::kInputEnableFormatDetection : 0) != dlapi::S_OK) {
    closeKey();
    return setKeyError("unable to open " + keyName_ + " (the device may be in use)");
  }
  // Each successful opening tries the hardware clocks again; the first failed read switches
  // pairing to arrival times.
  hardwareClock_ = true;
  setKeyError("");
}

// The input lets go of the callback and stops before the callback is detached and released. A
// second call finds both references empty and does nothing.
void DeckLinkSource::closeKey() {
  if (keyInput_) {
    keyInput_->SetCallback(nullptr);
    keyInput_->DisableVideoInput();
  }
  if (keyCallback_) {
    keyCallback_->detach();
    keyCallback_.reset();
  }
  keyInput_.reset();
}

// Finds how far the key device's clock is ahead of the fill's, in microseconds. The key clock is
// read before and after the fill clock, and the midpoint cancels the time the calls take: with k1
// = 1000, f = 400 and k2 = 1010 the offset is 605, so key time 5605 becomes 5000 on the fill
// clock.
void DeckLinkSource::measureClockOffset() {
  if (!keyInput_ || !fillInput_ || !hardwareClock_) return;
  dlapi::BMDTimeValue k1 = 0, f = 0, k2 = 0, inFrame = 0, perFrame = 0;
  const bool ok = keyInput_->GetHardwareReferenceClock(1000000, &k1, &inFrame, &perFrame) == dlapi::S_OK &&
                  fillInput_->GetHardwareReferenceClock(1000000, &f, &inFrame, &perFrame) == dlapi::S_OK &&
                  keyInput_->GetHardwareReferenceClock(1000000, &k2, &inFrame, &perFrame) == dlapi::S_OK;
  // Frames already queued carry hardware times, which cannot be compared with the arrival times
  // used from now on, so the queues are emptied.
  if (!ok) {
    hardwareClock_ = false;
    matcher_.clear();
    return;
  }
  clockOffset_ = (k1 + k2) / 2 - f;
  lastClockMeasure_ = steadyUs();
}

// Records the state of the key; an empty text means it is usable. An unchanged text returns from
// the whole method, which keeps the call for each good frame cheap. The status lock is released
// before the matcher lock is taken, so the two are not nested.
void DeckLinkSource::setKeyError(const std::string& textIn) {
  {
    std::lock_guard lock(statusLock_);
    if (textIn == keyError_) return;
    keyError_ = textIn;
    const std::string shown = noSignal_ ? "No Signal" : !keyError_.empty() ? "Key: " + keyError_ : "";
    if (shown != reportedError_) reportInfo(SourceInfo{});
  }
  std::lock_guard lock(matcher_.lock);
  matcher_.keyOk = textIn.empty();
  // The queued keys are of no more use, and the waiting fills go out at once with zero alpha
  // rather than waiting for a partner.
  if (!textIn.empty()) {
    matcher_.keys.clear();
    matcher_.flushFills();
  }
}

// Restarts the key input in the detected mode, as BGRA for an RGB signal and as 2vuy otherwise.
// Events that change neither the mode nor the pixel format are ignored, so they do not interrupt
// the stream.
void DeckLinkSource::keyFormatChanged(dlapi::BMDFormatChangedEvents events, dlapi::IDeckLinkDisplayMode* mode,
                                      dlapi::BMDDetectedVideoInputFormatFlags flags) {
  if (!mode || !keyInput_) return;
  const std::uint32_t wanted = (flags & dlapi::kDetectedRgb444) ? fourcc("BGRA") : fourcc("2vuy");
  if (!(events & dlapi::kDisplayModeChanged) && wanted == keyPixelFormat_) return;
  keyPixelFormat_ = wanted;
  keyInput_->PauseStreams();
  keyInput_->EnableVideoInput(mode->GetDisplayMode(), wanted, keyFormatDetection_ ? dlapi::kInputEnableFormatDetection : 0);
  // Frames buffered in the old format are discarded before the streams run again.
  keyInput_->FlushStreams();
  keyInput_->StartStreams();
}

// Turns a key frame into an alpha plane and queues it for pairing. A frame that does not fit the
// fill in size or rate sets an error, which also stops pairing until a fitting frame clears it.
void DeckLinkSource::keyArrived(dlapi::IDeckLinkVideoInputFrame* frame) {
  if (!frame) return;
  const std::int64_t arrival = steadyUs();
  if (frame->GetFlags() & dlapi::kFrameHasNoInputSource) return setKeyError("No Signal");
  if (noSignal_) return;
  void* bytes = nullptr;
  if (frame->GetBytes(&bytes) != dlapi::S_OK || !bytes) return;
  const int width = int(frame->GetWidth()), height = int(frame->GetHeight()), rowBytes = int(frame->GetRowBytes());
  if (width <= 0 || height <= 0) return;
  // The fill size is 0 until pairFill has seen a frame; until then a key of any positive size
  // passes.
  if (fillWidth_ != 0 && (width != fillWidth_ || height != fillHeight_))
    return setKeyError(QString("%1x%2, the fill is %3x%4")
                           .arg(width)
                           .arg(height)
                           .arg(fillWidth_.load())
                           .arg(fillHeight_.load())
                           .toStdString());
  // The two clocks drift apart, so the offset is measured again once it is more than a second old.
  // A failure in there turns hardwareClock_ off before it is tested below.
  if (arrival - lastClockMeasure_ > 1000000) measureClockOffset();
  std::int64_t time = arrival;
  if (hardwareClock_) {
    dlapi::BMDTimeValue frameTime = 0, duration = 0;
    if (frame->GetHardwareReferenceTimestamp(1000000, &frameTime, &duration) != dlapi::S_OK) {
      hardwareClock_ = false;
      matcher_.clear();
    } else {
      time = frameTime - clockOffset_;
      const std::int64_t fillDuration = fillDuration_;
      // Durations may differ by one percent. Against a fill of 40000 µs, a key of 39960 passes (40
      // * 100 = 4000), while 33367 is refused (6633 * 100 = 663300).
      if (duration > 0 && fillDuration > 0 && std::llabs(duration - fillDuration) * 100 > fillDuration)
        return setKeyError(QString("%1 fps, the fill is %2 fps")
                               .arg(1e6 / double(duration), 0, 'f', 2)
                               .arg(1e6 / double(fillDuration), 0, 'f', 2)
                               .toStdString());
    }
  }
  // This sets keyOk again after an earlier error; without it the plane would be thrown away below.
  setKeyError("");
  const std::uint32_t pixel = frame->GetPixelFormat();
  const bool bgra = pixel == fourcc("BGRA");
  if (rowBytes < (bgra ? 4 : 2) * width) return;
  KeyPlane plane;
  plane.data = VideoFrame::takeBuffer(std::size_t(width) * std::size_t(height));
  plane.time = time;
  plane.arrival = arrival;
  const auto* src = static_cast<const std::uint8_t*>(bytes);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = src + std::ptrdiff_t(y) * rowBytes;
    std::uint8_t* out = plane.data.get() + std::size_t(y) * std::size_t(width);
    if (bgra) {
      // Byte 1 of a BGRA pixel is green, which serves as the key level.
      for (int x = 0; x < width; ++x) out[x] = row[4 * x + 1];
    } else {
      for (int x = 0; x < width; ++x) {
        // Stretches video-range luma, the odd bytes of UYVY, to 0..255. The 4640 is 16 * 298 less
        // 128 for rounding: 16 gives 0, 126 gives 128 and 235 gives 255. Values outside the range
        // are clamped.
        const int v = (298 * int(row[2 * x + 1]) - 4640) >> 8;
        out[x] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  // The conversion ran without the lock, so the fill side did not wait for it. keyOk is read under
  // the lock because another thread may have reported an error meanwhile.
  std::lock_guard lock(matcher_.lock);
  matcher_.lastKeyArrival = arrival;
  if (matcher_.keyOk) {
    matcher_.keys.push_back(std::move(plane));
    matcher_.match(arrival);
  }
}

// Queues a fill frame for pairing, or delivers it at once when no key is to be expected. Its size
// and duration are stored for the checks in keyArrived.
void DeckLinkSource::pairFill(dlapi::IDeckLinkVideoInputFrame* frame, const std::uint8_t* data, int width, int height,
                              int rowBytes, std::uint32_t pixel) {
  const std::int64_t arrival = steadyUs();
  fillWidth_ = width;
  fillHeight_ = height;
  std::int64_t time = arrival;
  if (hardwareClock_) {
    dlapi::BMDTimeValue frameTime = 0, duration = 0;
    if (frame->GetHardwareReferenceTimestamp(1000000, &frameTime, &duration) != dlapi::S_OK) {
      hardwareClock_ = false;
      matcher_.clear();
    } else {
      // Taken as it is: key times are the ones moved onto this clock.
      time = frameTime;
      if (duration > 0) {
        // setPeriod and clear take the matcher lock themselves, so both calls must come before it
        // is taken below.
        matcher_.setPeriod(duration);
        fillDuration_ = duration;
      }
    }
  }
  // The extra reference keeps the driver's frame, and with it the memory behind data, alive while
  // the fill waits. The deleter gives it back.
  frame->AddRef();
  FillFrame fill;
  fill.frame = std::shared_ptr<dlapi::IDeckLinkVideoInputFrame>(frame, [](dlapi::IDeckLinkVideoInputFrame* f) { f->Release(); });
  fill.data = data;
  fill.width = width;
  fill.height = height;
  fill.rowBytes = rowBytes;
  fill.pixelFormat = pixel;
  fill.time = time;
  fill.arrival = arrival;
  std::lock_guard lock(matcher_.lock);
  if (matcher_.keyAlive(arrival) || !matcher_.keys.empty()) {
    matcher_.fills.push_back(std::move(fill));
    matcher_.match(arrival);
  } else {
    // Fills still waiting are older than this one and must go out first.
    matcher_.flushFills();
    deliverPair(fill, nullptr);
    ++matcher_.withoutKey;
  }
}

// With the matcher lock held.
void DeckLinkSource::deliverPair(const FillFrame& fill, const KeyPlane* key) {
  const std::size_t size = std::size_t(fill.width) * std::size_t(fill.height);
  std::shared_ptr<std::uint8_t> alpha;
  if (key) {
    alpha = key->data;
  } else {
    // One zero plane serves successive frames of the same size. After a change of size, frames
    // published earlier still hold the old plane through their owner.
    if (!zeroKeyPlane_ || zeroKeySize_ != size) {
      zeroKeyPlane_ = VideoFrame::takeBuffer(size);
      std::memset(zeroKeyPlane_.get(), 0, size);
      zeroKeySize_ = size;
    }
    alpha = zeroKeyPlane_;
  }
  // 2vuy is published without a copy: the picture points into the driver's frame, and owner holds
  // both that frame and the alpha until the last user is done.
  if (fill.pixelFormat == fourcc("2vuy")) {
    auto out = std::make_shared<VideoFrame>();
    out->format = PixFmt::UyvyAlpha;
    out->width = fill.width;
    out->height = fill.height;
    out->data[0] = const_cast<std::uint8_t*>(fill.data);
    out->stride[0] = fill.rowBytes;
    out->data[1] = alpha.get();
    out->stride[1] = fill.width;
    // Up to 576 lines count as standard definition with the BT.601 matrix; taller pictures use
    // BT.709.
    out->matrix = fill.height < 577 ? 601 : 709;
    out->fullRange = false;
    out->owner = std::make_shared<std::pair<std::shared_ptr<dlapi::IDeckLinkVideoInputFrame>, std::shared_ptr<std::uint8_t>>>(
        fill.frame, alpha);
    publish(std::move(out));
    return;
  }
  // Everything else is read as four bytes per pixel and copied, since the alpha has to be written
  // into the pixels.
  auto out = VideoFrame::allocate(PixFmt::Bgra, fill.width, fill.height);
  if (!out) return;
  for (int y = 0; y < fill.height; ++y) {
    const std::uint8_t* in = fill.data + std::ptrdiff_t(y) * fill.rowBytes;
    std::uint8_t* row = out->data[0] + std::ptrdiff_t(y) * out->stride[0];
    const std::uint8_t* a = alpha.get() + std::size_t(y) * std::size_t(fill.width);
    std::memcpy(row, in, std::size_t(fill.width) * 4);
    for (int x = 0; x < fill.width; ++x) row[4 * x + 3] = a[x];
  }
  publish(std::move(out));
}

// Gives -1 when no pairing takes place, which tells it apart from a count of zero.
std::int64_t DeckLinkSource::droppedFrames() const {
  if (!keyPairing_) return -1;
  std::lock_guard lock(matcher_.lock);
  return matcher_.fillDropped;
}

// Returns false and leaves out untouched without pairing. The texts are copied under the status
// lock first, so the two locks are not held together.
bool DeckLinkSource::fillKeyStats(FillKeyStats& out) {
  if (!keyPairing_) return false;
  std::string keyError, name;
  {
    std::lock_guard lock(statusLock_);
    keyError = keyError_;
    name = keyName_;
  }
  std::lock_guard lock(matcher_.lock);
  const bool alive = matcher_.keyAlive(steadyUs());
  out.keyDevice = name;
  out.state = !keyError.empty() ? "Key: " + keyError : noSignal_ ? "No Signal" : alive ? "Paired" : "Waiting for the key";
  out.clock = hardwareClock_ ? "hardware" : "host";
  out.pairs = matcher_.pairs;
  out.fillDropped = matcher_.fillDropped;
  out.keyDropped = matcher_.keyDropped;
  out.keyless = matcher_.withoutKey;
  out.skewMs = matcher_.skewMean / 1000.0;
  out.maxSkewMs = matcher_.skewMax / 1000.0;
  out.keyLive = alive;
  return true;
}

// With pairs at 0, the next match starts the mean from its own skew instead of averaging it with
// the old value.
void DeckLinkSource::resetStats() {
  std::lock_guard lock(matcher_.lock);
  matcher_.pairs = matcher_.fillDropped = matcher_.keyDropped = matcher_.withoutKey = 0;
  matcher_.skewMean = matcher_.skewMax = 0;
}

// Lets waiting frames reach their time limit even when neither device delivers anything new.
void DeckLinkSource::update(double, const InputState&) {
  if (!keyPairing_) return;
  std::lock_guard lock(matcher_.lock);
  matcher_.match(steadyUs());
}

}  // namespace brv::dl
