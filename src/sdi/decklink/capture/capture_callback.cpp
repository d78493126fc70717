// Format changes and frames of a DeckLink input: the signal state, embedded
// audio into the input's ring, what the SDI data layer keeps (timecodes,
// colorimetry, HDR, ancillary packets), the arrival for genlock, and the
// picture published to the engine.
#include "sdi/decklink/capture/capture_callback.h"

#include <chrono>
#include <cmath>

#include "sdi/decklink/capture/frame_convert.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/genlock/arrivals.h"
#include "engine/mix/audio_types.h"
#include "sdi/data/capture_log.h"

namespace brv::dl {

using dlapi::fourcc;

dlapi::HRESULT DeckLinkSource::Callback::VideoInputFormatChanged(dlapi::BMDFormatChangedEvents events,
                                                                  dlapi::IDeckLinkDisplayMode* mode,
                                                                  dlapi::BMDDetectedVideoInputFormatFlags flags) {
  std::lock_guard lock(mutex_);
  // The driver may still hold a reference and call after detach; it then gets a plain success and
  // nothing happens.
  if (!owner_) return dlapi::S_OK;
  if (isKey_) owner_->keyFormatChanged(events, mode, flags);
  else owner_->formatChanged(events, mode, flags);
  return dlapi::S_OK;
}

dlapi::HRESULT DeckLinkSource::Callback::VideoInputFrameArrived(dlapi::IDeckLinkVideoInputFrame* frame,
                                                                dlapi::IDeckLinkAudioInputPacket* audio) {
  std::lock_guard lock(mutex_);
  if (!owner_) return dlapi::S_OK;
  if (isKey_) owner_->keyArrived(frame);
  else owner_->arrived(frame, audio);
  return dlapi::S_OK;
}

// Waits for a call already running in the source, so the owner can tear down its state afterwards.
// The mutex is not recursive, so this must not be called from inside such a call.
void DeckLinkSource::Callback::detach() {
  std::lock_guard lock(mutex_);
  owner_ = nullptr;
}

namespace {

struct TimecodeSource {
  const char* code;
  const char* name;
};
// Timecodes are stored in the capture in this order, so moving a row changes the order in which
// consumers meet them.
constexpr TimecodeSource kTimecodes[] = {{"rphr", "RP188 HFR"},   {"rpv1", "RP188 VITC1"},     {"rplt", "RP188 LTC"},
                                         {"rp12", "RP188 VITC2"}, {"vitc", "VITC"},            {"vit2", "VITC field 2"},
                                         {"seri", "Serial (RS-422)"}};

// Packs exactly four characters, the first in the highest byte: "rpv1" becomes 0x72707631. The
// casts through uint8_t keep a negative char from spreading its sign over the other bytes.
std::uint32_t code(const char* c) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

std::string colourSpaceName(std::int64_t v) {
  if (v == fourcc("r601")) return "Rec.601";
  if (v == fourcc("r709")) return "Rec.709";
  if (v == fourcc("2020")) return "Rec.2020";
  return {};
}

// Steady time, so a change of the wall clock cannot make the gap between two arrivals jump or go
// negative.
double steadyMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Asks the frame for each kind in turn, because one frame can carry several at once. A kind that
// is absent is skipped, and one whose components cannot be read adds nothing but is still
// released.
void readTimecodes(dlapi::IDeckLinkVideoFrame* frame, double fps, sdidata::Capture& capture) {
  for (const TimecodeSource& source : kTimecodes) {
    dlapi::IDeckLinkTimecode* tc = nullptr;
    if (frame->GetTimecode(code(source.code), &tc) != dlapi::S_OK || !tc) continue;
    std::uint8_t h = 0, m = 0, s = 0, f = 0;
    if (tc->GetComponents(&h, &m, &s, &f) == dlapi::S_OK) {
      const auto flags = tc->GetFlags();
      sdidata::CapturedTimecode out;
      out.kind = source.name;
      out.timecode.hours = h;
      out.timecode.minutes = m;
      out.timecode.seconds = s;
      int frames = f;
      bool fieldMark = flags & 2;
      // A 30-frame timecode counts pairs of frames at high frame rates.
      if (fps > 30.5 && std::string_view(source.code) != "rphr" && frames <= 29) {
        // At 50 fps, frame 12 with the field mark set becomes 12 * 2 + 1 = 25. The mark is cleared
        // because it now lives in the number; leaving it set would count it twice. The HFR kind is
        // exempt, and so is a number above 29, which cannot be a pair count.
        frames = frames * 2 + int(fieldMark);
        fieldMark = false;
      }
      out.timecode.frames = frames;
      out.timecode.valid = true;
      out.timecode.dropFrame = flags & 1;
      out.timecode.fieldMark = fieldMark;
      out.timecode.colorFrame = flags & 4;
      out.recordingTrigger = flags & 8;
      out.recording = flags & 16;
      dlapi::BMDTimecodeUserBits bits = 0;
      out.userBits = tc->GetTimecodeUserBits(&bits) == dlapi::S_OK ? bits : 0;
      capture.timecodes.push_back(std::move(out));
    }
    tc->Release();
  }
}

// Fills in colorimetry whenever the frame offers it, but the HDR object only when the frame is
// flagged as carrying HDR metadata; otherwise capture.hdr keeps its initial value.
void readMetadata(dlapi::IDeckLinkVideoFrame* frame, sdidata::Capture& capture) {
  auto meta = query<dlapi::IDeckLinkVideoFrameMetadataExtensions>(frame,
                                                                  dlapi::IID_IDeckLinkVideoFrameMetadataExtensions);
  if (!meta) return;
  std::int64_t v = 0;
  if (meta->GetInt(fourcc("cspc"), &v) == dlapi::S_OK) capture.colorspace = colourSpaceName(v);
  if (!(frame->GetFlags() & dlapi::kFrameHasHdrMetadata)) return;
  nlohmann::json hdr = nlohmann::json::object();
  if (meta->GetInt(fourcc("eotf"), &v) == dlapi::S_OK) {
    static const char* const names[] = {"SDR", "HDR (traditional gamma)", "PQ (ST 2084)", "HLG"};
    hdr["eotf"] = v;
    // The range check guards the four-entry table; a value outside it shows as "?" while "eotf"
    // still keeps the raw number.
    hdr["transfer"] = v >= 0 && v <= 3 ? names[v] : "?";
  }
  static const std::pair<const char*, const char*> items[] = {
      {"hdrx", "redX"},   {"hdry", "redY"},   {"hdgx", "greenX"}, {"hdgy", "greenY"},
      {"hdbx", "blueX"},  {"hdby", "blueY"},  {"hdwx", "whiteX"}, {"hdwy", "whiteY"},
      {"hdml", "maxMasteringLuminance"}, {"hmil", "minMasteringLuminance"}, {"mcll", "maxCLL"}, {"fall", "maxFALL"}};
  for (const auto& [c, name] : items) {
    double d = 0;
    // An item the card does not supply is left out, so a reader can tell a missing value from a
    // real zero.
    if (meta->GetFloat(code(c), &d) == dlapi::S_OK) hdr[name] = d;
  }
  capture.hdr = hdr;
}

void readPackets(dlapi::IDeckLinkVideoFrame* frame, sdidata::Capture& capture) {
  // Set before anything can fail, so an empty packet list still shows that reading was on for this
  // frame.
  capture.packetsRead = true;
  auto packets = query<dlapi::IDeckLinkVideoFrameAncillaryPackets>(frame, dlapi::IID_IDeckLinkVideoFrameAncillaryPackets);
  if (!packets) return;
  dlapi::IDeckLinkAncillaryPacketIterator* it = nullptr;
  if (packets->GetPacketIterator(&it) != dlapi::S_OK || !it) return;
  dlapi::IDeckLinkAncillaryPacket* packet = nullptr;
  while (it->Next(&packet) == dlapi::S_OK && packet) {
    sdi::Anc anc;
    anc.did = packet->GetDID();
    anc.sdid = packet->GetSDID();
    anc.line = packet->GetLineNumber();
    anc.stream = packet->GetDataStreamIndex();
    const void* data = nullptr;
    std::uint32_t size = 0;
    // The bytes belong to the packet, which is released below, so they are copied. A packet
    // without readable bytes is still listed with its identifiers and line.
    if (packet->GetBytes(fourcc("ui08"), &data, &size) == dlapi::S_OK && data)
      anc.data.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    capture.packets.push_back(std::move(anc));
    packet->Release();
    // Cleared so that the loop test never sees the released packet again if Next leaves the
    // pointer untouched.
    packet = nullptr;
  }
  it->Release();
}

}  // namespace

// Runs on a driver thread with the callback's mutex held. Sound comes first, since a call may
// bring audio without a frame; then the signal state, the frame's data, the arrival time and
// finally the picture. Each early return skips only what follows it.
void DeckLinkSource::arrived(dlapi::IDeckLinkVideoInputFrame* frame, dlapi::IDeckLinkAudioInputPacket* audio) {
  if (audio) {
    const long count = audio->GetSampleFrameCount();
    void* bytes = nullptr;
    // The local copy keeps this ring alive for the whole write even if another thread stores a new
    // one meanwhile.
    std::shared_ptr<AudioRing> ring = audioRing.load();
    if (count > 0 && audio->GetBytes(&bytes) == dlapi::S_OK && bytes && ring) {
      const auto* in = static_cast<const std::int32_t*>(bytes);
      const int width = audioPair_ >= 0 ? 2 : channels_;
      audioScratch_.resize(std::size_t(count) * std::size_t(width));
      // Divides by 2 to the power 31, so the lowest 32-bit sample becomes exactly -1.0.
      constexpr float scale = 1.0f / 2147483648.0f;
      for (long i = 0; i < count; ++i) {
        // Input rows are channels_ samples wide whatever is taken from them. With 8 channels and
        // pair 1, the output gets row[2] and row[3] of each row.
        const std::int32_t* row = in + std::size_t(i) * std::size_t(channels_);
        float* out = audioScratch_.data() + std::size_t(i) * std::size_t(width);
        if (audioPair_ < 0) {
          for (int c = 0; c < channels_; ++c) out[c] = float(row[c]) * scale;
        } else {
          out[0] = float(row[2 * audioPair_]) * scale;
          out[1] = float(row[2 * audioPair_ + 1]) * scale;
        }
      }
      // A block whose width differs from the ring's is dropped, because interleaved samples would
      // otherwise land in the wrong channels.
      if (ring->channels() == width) ring->write(audioScratch_.data(), std::size_t(count));
    }
  }
  if (!frame) return;
  // Such a frame still arrives at the mode's pace but holds no real picture, so its timecodes,
  // arrival time and pixels are all ignored.
  if (frame->GetFlags() & dlapi::kFrameHasNoInputSource) {
    setSignal(true, 0, 0);
    return;
  }
  if (noSignal_) setSignal(false, int(frame->GetWidth()), int(frame->GetHeight()));

  const double fps = frameRate_;
  sdidata::Capture capture;
  readTimecodes(frame, fps, capture);
  capture.psf = frame->GetFlags() & dlapi::kFrameCapturedAsPsf;
  readMetadata(frame, capture);
  if (ancCapture_) readPackets(frame, capture);
  // Handed over before the pixels are looked at, so timecode and packets are kept even for a frame
  // whose picture is rejected below.
  sdidata::captured(key, std::move(capture), fps);

  void* bytes = nullptr;
  if (frame->GetBytes(&bytes) != dlapi::S_OK || !bytes) return;
  const int width = int(frame->GetWidth()), height = int(frame->GetHeight()), rowBytes = int(frame->GetRowBytes());
  if (width <= 0 || height <= 0) return;
  const double now = steadyMs();
  lastArrival_ = now;
  decklink::noteArrival(key, now);
  // 480 and 576 line pictures take the Rec.601 matrix, 720 lines and up Rec.709.
  const int matrix = height < 577 ? 601 : 709;
  const auto* src = static_cast<const std::uint8_t*>(bytes);
  const auto pixel = frame->GetPixelFormat();
  // Only these two formats go to pairFill. A v210 frame takes its own branch below and is
  // published without a key even when pairing is on.
  if (keyPairing_ && (pixel == fourcc("2vuy") || pixel == fourcc("BGRA"))) {
    if (rowBytes < (pixel == fourcc("BGRA") ? 4 : 2) * width) return;
    pairFill(frame, src, width, height, rowBytes, pixel);
  } else if (pixel == fourcc("2vuy")) {
    if (rowBytes < 2 * width) return;
    auto out = std::make_shared<VideoFrame>();
    out->format = PixFmt::Uyvy;
    out->width = width;
    out->height = height;
    out->data[0] = static_cast<std::uint8_t*>(bytes);
    out->stride[0] = rowBytes;
    out->matrix = matrix;
    out->fullRange = false;
    // The picture points into the driver's buffer instead of copying it. This reference keeps the
    // buffer from being reused, and the owner's deleter gives it back when the last holder lets
    // go, possibly on another thread.
    frame->AddRef();
    out->owner = std::shared_ptr<void>(frame, [](void* p) { static_cast<dlapi::IDeckLinkVideoInputFrame*>(p)->Release(); });
    publish(std::move(out));
  } else if (pixel == fourcc("BGRA")) {
    if (rowBytes < 4 * width) return;
    auto out = VideoFrame::allocate(PixFmt::Bgra, width, height);
    if (!out) return;
    copyBgraOpaque(src, rowBytes, out->data[0], out->stride[0], width, height);
    publish(std::move(out));
  } else if (pixel == fourcc("v210")) {
    // v210 packs 6 pixels into 16 bytes, with a partial group rounded up: 1920 pixels need 320
    // groups, or 5120 bytes. A shorter row would make the converter read past its end.
    if (rowBytes < ((width + 5) / 6) * 16) return;
    auto out = VideoFrame::allocate(PixFmt::Uyvy, width, height);
    if (!out) return;
    v210ToUyvy(src, rowBytes, out->data[0], out->stride[0], width, height);
    out->matrix = matrix;
    out->fullRange = false;
    publish(std::move(out));
  }
}

void DeckLinkSource::formatChanged(dlapi::BMDFormatChangedEvents events, dlapi::IDeckLinkDisplayMode* mode,
                                   dlapi::BMDDetectedVideoInputFormatFlags flags) {
  if (!mode || !fillInput_) return;
  // A detected RGB signal wins over the ten-bit choice unless YUV is forced; the remaining signals
  // are captured as v210 or 2vuy.
  const std::uint32_t wanted = ((flags & dlapi::kDetectedRgb444) && !forceYuv_) ? fourcc("BGRA")
                               : tenBit_                                       ? fourcc("v210")
                                                                               : fourcc("2vuy");
  // Reported before the early return, so a change that needs no restart still reaches the SDI
  // data.
  reportFormat(mode, flags);
  const bool modeChanged = events & dlapi::kDisplayModeChanged;
  if (!modeChanged && wanted == fillPixelFormat_) return;
  fillPixelFormat_ = wanted;
  // The streams pause while the mode is switched, and the flush drops frames queued in the old
  // format before new ones start to flow.
  fillInput_->PauseStreams();
  fillInput_->EnableVideoInput(mode->GetDisplayMode(), wanted,
                               formatDetection_ ? dlapi::kInputEnableFormatDetection : 0);
  fillInput_->FlushStreams();
  fillInput_->StartStreams();
  dlapi::BMDTimeValue duration = 0;
  dlapi::BMDTimeScale scale = 0;
  double fps = frameRate_;
  if (mode->GetFrameRate(&duration, &scale) == dlapi::S_OK && duration > 0) {
    // A duration of 1001 at scale 30000 gives 29.97 fps and a matcher period of 33366
    // microseconds. If the mode cannot tell its rate, the previous one stays.
    fps = double(scale) / double(duration);
    matcher_.setPeriod(duration * 1000000 / std::max<dlapi::BMDTimeScale>(1, scale));
  }
  const auto dominance = mode->GetFieldDominance();
  const bool interlaced = dominance == fourcc("lowr") || dominance == fourcc("uppr");
  // Frames still waiting for a partner belong to the old format and must not pair with new ones.
  matcher_.clear();
  // A key input that cannot detect its format follows the fill into the new mode; one that can is
  // left to its own format event.
  if (keyInput_ && modeChanged && !keyFormatDetection_) {
    keyInput_->PauseStreams();
    keyInput_->EnableVideoInput(mode->GetDisplayMode(), keyPixelFormat_, 0);
    keyInput_->FlushStreams();
    keyInput_->StartStreams();
  }
  reportMode(int(mode->GetWidth()), int(mode->GetHeight()), fps, interlaced);
}

// Builds the description from the mode, the detection flags and the card's status. start passes
// flags of 0, so until detection reports, the sampling reads as YCbCr and no bit depth is given.
void DeckLinkSource::reportFormat(dlapi::IDeckLinkDisplayMode* mode, dlapi::BMDDetectedVideoInputFormatFlags flags) {
  nlohmann::json doc = nlohmann::json::object();
  if (mode) {
    dlapi::DLString name = nullptr;
    const bool named = mode->GetName(&name) == dlapi::S_OK;
    const QString text = takeString(name);
    if (named) doc["mode"] = text.toStdString();
    doc["width"] = mode->GetWidth();
    doc["height"] = mode->GetHeight();
    dlapi::BMDTimeValue duration = 0;
    dlapi::BMDTimeScale scale = 0;
    if (mode->GetFrameRate(&duration, &scale) == dlapi::S_OK && duration > 0) doc["fps"] = double(scale) / double(duration);
    const auto dominance = mode->GetFieldDominance();
    doc["scan"] = dominance == fourcc("lowr")   ? "interlaced, lower field first"
                  : dominance == fourcc("uppr") ? "interlaced, upper field first"
                  : dominance == fourcc("psf ") ? "PsF"
                                                : "progressive";
  }
  doc["sampling"] = (flags & 2) ? "RGB 4:4:4" : "YCbCr 4:2:2";
  if (flags & 8) doc["bitDepth"] = "12-bit";
  else if (flags & 16) doc["bitDepth"] = "10-bit";
  else if (flags & 32) doc["bitDepth"] = "8-bit";
  if (flags & 4) doc["stereo3D"] = true;
  // Each status value is added only if the card answers for it.
  if (auto status = query<dlapi::IDeckLinkStatus>(deckLink_.get(), dlapi::IID_IDeckLinkStatus)) {
    std::int64_t v = 0;
    if (status->GetInt(fourcc("dscl"), &v) == dlapi::S_OK) doc["colorspace"] = colourSpaceName(v);
    if (status->GetInt(fourcc("dsdr"), &v) == dlapi::S_OK)
      doc["dynamicRange"] = v == 0x20000000 ? "HDR PQ" : v == 0x40000000 ? "HDR HLG" : "SDR";
    if (status->GetInt(fourcc("dslc"), &v) == dlapi::S_OK)
      doc["link"] = v == fourcc("lcdl") ? "dual link" : v == fourcc("lcql") ? "quad link" : "single link";
  }
  doc["packets"] = ancCapture_ && tenBit_ ? "read (10-bit capture)"
                   : ancCapture_          ? "read"
                                          : "timecode only (this card has ancillary data only in 10-bit frames)";
  sdidata::inputFormat(key, doc);
}

}  // namespace brv::dl
