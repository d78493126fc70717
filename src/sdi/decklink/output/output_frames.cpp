// The card frames of a DeckLink output: the pool, black and picture fills,
// and the timecode, ancillary packets and HDR metadata each frame carries.
#include <atomic>
#include <cstring>

#include "sdi/decklink/output/runner.h"
#include "sdi/data/output_path.h"

namespace brv::decklink {

using dlapi::fourcc;

namespace {

// One ancillary packet handed to the card.
class AncPacket : public dlapi::IDeckLinkAncillaryPacket {
 public:
  // Takes over the payload and starts with one reference, which belongs to the creator.
  AncPacket(std::uint8_t did, std::uint8_t sdid, std::uint32_t line, std::vector<std::uint8_t>&& payload)
      : did_(did), sdid_(sdid), line_(line), payload_(std::move(payload)) {}
  dlapi::HRESULT QueryInterface(dlapi::REFIID iid, void** out) override {
    if (iid == dlapi::IID_IUnknown || iid == dlapi::IID_IDeckLinkAncillaryPacket) {
      AddRef();
      *out = static_cast<dlapi::IDeckLinkAncillaryPacket*>(this);
      return dlapi::S_OK;
    }
    *out = nullptr;
    return dlapi::E_NOINTERFACE;
  }
  dlapi::ULONG AddRef() override { return ++refs_; }
  dlapi::ULONG Release() override {
    const dlapi::ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  dlapi::HRESULT GetBytes(dlapi::BMDAncillaryPacketFormat format, const void** data, std::uint32_t* size) override {
    // The payload is stored as bytes, so only this format is served. The pointer handed out stays
    // valid as long as the packet lives.
    if (format != fourcc("ui08")) return dlapi::E_FAIL;
    *data = payload_.data();
    *size = std::uint32_t(payload_.size());
    return dlapi::S_OK;
  }
  std::uint8_t GetDID() override { return did_; }
  std::uint8_t GetSDID() override { return sdid_; }
  std::uint32_t GetLineNumber() override { return line_; }
  std::uint8_t GetDataStreamIndex() override { return 0; }

 private:
  std::uint8_t did_, sdid_;
  std::uint32_t line_;
  std::vector<std::uint8_t> payload_;
  std::atomic<dlapi::ULONG> refs_{1};
};

// A card frame with HDR metadata added.
class HdrFrame : public dlapi::IDeckLinkVideoFrame, public dlapi::IDeckLinkVideoFrameMetadataExtensions {
 public:
  // Keeps its own reference on the wrapped frame, so the pool sees that frame as in use until the
  // wrapper is destroyed.
  HdrFrame(dlapi::IDeckLinkVideoFrame* frame, const sdidata::OutFrame& data)
      : frame_(frame),
        eotf_(data.eotf),
        colorimetry_(data.colorspace),
        values_{data.redX,   data.redY,   data.greenX, data.greenY, data.blueX,  data.blueY,
                data.whiteX, data.whiteY, data.maxLum, data.minLum, data.maxCll, data.maxFall} {
    frame_->AddRef();
  }
  ~HdrFrame() override { frame_->Release(); }
  dlapi::HRESULT QueryInterface(dlapi::REFIID iid, void** out) override {
    if (iid == dlapi::IID_IUnknown || iid == dlapi::IID_IDeckLinkVideoFrame) {
      AddRef();
      *out = static_cast<dlapi::IDeckLinkVideoFrame*>(this);
      return dlapi::S_OK;
    }
    if (iid == dlapi::IID_IDeckLinkVideoFrameMetadataExtensions) {
      AddRef();
      *out = static_cast<dlapi::IDeckLinkVideoFrameMetadataExtensions*>(this);
      return dlapi::S_OK;
    }
    // The wrapped frame answers for all other interfaces.
    return frame_->QueryInterface(iid, out);
  }
  dlapi::ULONG AddRef() override { return ++refs_; }
  dlapi::ULONG Release() override {
    const dlapi::ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  long GetWidth() override { return frame_->GetWidth(); }
  long GetHeight() override { return frame_->GetHeight(); }
  long GetRowBytes() override { return frame_->GetRowBytes(); }
  dlapi::BMDPixelFormat GetPixelFormat() override { return frame_->GetPixelFormat(); }
  // The added flag tells the card that this frame has HDR metadata to ask for.
  dlapi::BMDFrameFlags GetFlags() override { return frame_->GetFlags() | dlapi::kFrameHasHdrMetadata; }
  dlapi::HRESULT GetBytes(void** buffer) override { return frame_->GetBytes(buffer); }
  dlapi::HRESULT GetTimecode(dlapi::BMDTimecodeFormat format, dlapi::IDeckLinkTimecode** tc) override {
    return frame_->GetTimecode(format, tc);
  }
  dlapi::HRESULT GetInt(dlapi::BMDItemId id, std::int64_t* value) override {
    // Any colorimetry text other than "Rec.2020" and "Rec.601" is reported as Rec.709.
    if (id == fourcc("eotf")) *value = eotf_;
    else if (id == fourcc("cspc"))
      *value = colorimetry_ == "Rec.2020" ? fourcc("2020") : colorimetry_ == "Rec.601" ? fourcc("r601") : fourcc("r709");
    else return dlapi::E_INVALIDARG;
    return dlapi::S_OK;
  }
  dlapi::HRESULT GetFloat(dlapi::BMDItemId id, double* value) override {
    // The order must match that of values_ in the constructor, since the index found here selects
    // the value: "hdml" is index 8, where data.maxLum was stored.
    static const std::uint32_t ids[12] = {fourcc("hdrx"), fourcc("hdry"), fourcc("hdgx"), fourcc("hdgy"),
                                          fourcc("hdbx"), fourcc("hdby"), fourcc("hdwx"), fourcc("hdwy"),
                                          fourcc("hdml"), fourcc("hmil"), fourcc("mcll"), fourcc("fall")};
    for (int i = 0; i < 12; ++i)
      if (ids[i] == id) {
        *value = values_[i];
        return dlapi::S_OK;
      }
    return dlapi::E_INVALIDARG;
  }
  dlapi::HRESULT GetFlag(dlapi::BMDItemId, dlapi::BOOL*) override { return dlapi::E_INVALIDARG; }
  dlapi::HRESULT GetString(dlapi::BMDItemId, dlapi::DLString*) override { return dlapi::E_INVALIDARG; }

 private:
  dlapi::IDeckLinkVideoFrame* frame_;
  std::int32_t eotf_;
  std::string colorimetry_;
  double values_[12] = {};
  std::atomic<dlapi::ULONG> refs_{1};
};

// Upper bound on the card frames one pool creates; with all of them in use, takeFrame returns null
// instead of growing further.
constexpr std::size_t kPoolLimit = 12;

}  // namespace

// Finds a frame that only the pool still holds, or creates one. The count can only be read from
// Release, hence the AddRef and Release pair: a free frame goes from 1 to 2 and back to 1, while
// one still held elsewhere ends above 1. The mutex keeps two callers from picking the same frame.
// A returned frame carries a reference that the caller must release, or it never becomes free
// again.
dlapi::IDeckLinkMutableVideoFrame* Runner::takeFrame() {
  std::lock_guard lock(poolMutex);
  for (dlapi::IDeckLinkMutableVideoFrame* frame : pool) {
    frame->AddRef();
    if (frame->Release() == 1) {
      frame->AddRef();
      return frame;
    }
  }
  if (pool.size() >= kPoolLimit || !output) return nullptr;
  dlapi::IDeckLinkMutableVideoFrame* frame = nullptr;
  if (output->CreateVideoFrame(width, height, frameRowBytes, pixelFormat, 0, &frame) != dlapi::S_OK || !frame)
    return nullptr;
  pool.push_back(frame);
  // The reference from CreateVideoFrame stays with the pool; this one is the caller's.
  frame->AddRef();
  return frame;
}

// Drops only the pool's references, so a frame that is still held elsewhere lives on until its
// last holder releases it.
void Runner::releasePool() {
  std::lock_guard lock(poolMutex);
  for (dlapi::IDeckLinkMutableVideoFrame* frame : pool) frame->Release();
  pool.clear();
}

namespace {

// Packs 8-bit components into 10-bit ones, three to a 32-bit word at bits 0, 10 and 20. The extra
// shift of 2 scales each value by four, so 16 becomes 64 and 128 becomes 512. One or two
// components left over get a word of their own: 2560 components fill 853 words and leave one for
// the 854th. The rest of the row is zeroed, and rowOut must have room for all the words.
void packTenBit(const std::uint8_t* in, int components, std::uint8_t* rowOut, int rowBytes) {
  auto* words = reinterpret_cast<std::uint32_t*>(rowOut);
  int w = 0, i = 0;
  for (; i + 3 <= components; i += 3)
    words[w++] = (std::uint32_t(in[i]) << 2) | (std::uint32_t(in[i + 1]) << 12) | (std::uint32_t(in[i + 2]) << 22);
  if (i < components) {
    std::uint32_t word = std::uint32_t(in[i]) << 2;
    if (i + 1 < components) word |= std::uint32_t(in[i + 1]) << 12;
    words[w++] = word;
  }
  std::memset(rowOut + std::size_t(w) * 4, 0, std::size_t(std::max(0, rowBytes - w * 4)));
}

}  // namespace

void Runner::fillBlack(dlapi::IDeckLinkMutableVideoFrame* frame) {
  void* bytes = nullptr;
  if (frame->GetBytes(&bytes) != dlapi::S_OK || !bytes) return;
  auto* out = static_cast<std::uint8_t*>(bytes);
  // With keying, all-zero pixels are fully transparent, whereas video black would cover the
  // background.
  if (keying) {
    std::memset(out, 0, std::size_t(sourceRowBytes) * std::size_t(height));
    return;
  }
  std::vector<std::uint8_t> row(std::size_t(width) * 2);
  // Black in 8-bit 4:2:2 with chroma first: 128 is neutral chroma on the even bytes, 16 is black
  // luma on the odd ones.
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = i % 2 == 0 ? 128 : 16;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = out + std::size_t(y) * std::size_t(frameRowBytes);
    if (tenBitFrames) packTenBit(row.data(), width * 2, line, frameRowBytes);
    else std::memcpy(line, row.data(), std::size_t(width / 2) * 4);
  }
}

// Copies a picture of sourceRowBytes times height bytes into the card frame, converting on the way
// where the output asks for it. pic must hold at least that many bytes, as its size is not checked
// here.
void Runner::fillPicture(dlapi::IDeckLinkMutableVideoFrame* frame, const Bytes& pic) {
  void* bytes = nullptr;
  if (frame->GetBytes(&bytes) != dlapi::S_OK || !bytes) return;
  auto* out = static_cast<std::uint8_t*>(bytes);
  const std::uint8_t* in = pic.data();
  std::vector<std::uint8_t> unpremultiplied;
  if (straightAlpha) {
    unpremultiplied = pic;
    for (std::size_t i = 0; i + 3 < unpremultiplied.size(); i += 4) {
      const int a = unpremultiplied[i + 3];
      // Undoes the alpha multiplication: a colour of 64 at alpha 128 becomes 64 * 255 / 128 = 127.
      // Alpha 0 would divide by zero and 255 changes nothing, so both are left alone. The cap at
      // 255 catches colours larger than their alpha.
      if (a >= 1 && a <= 254)
        for (int c = 0; c < 3; ++c) unpremultiplied[i + std::size_t(c)] = std::uint8_t(std::min(255, unpremultiplied[i + std::size_t(c)] * 255 / a));
    }
    in = unpremultiplied.data();
  }
  if (tenBitFrames) {
    for (int y = 0; y < height; ++y)
      packTenBit(in + std::size_t(y) * std::size_t(sourceRowBytes), width * 2,
                 out + std::size_t(y) * std::size_t(frameRowBytes), frameRowBytes);
    return;
  }
  // Equal strides allow a single copy; otherwise each row has to start at the card's own stride.
  if (frame->GetRowBytes() == sourceRowBytes) {
    std::memcpy(out, in, std::size_t(sourceRowBytes) * std::size_t(height));
    return;
  }
  const long stride = frame->GetRowBytes();
  for (int y = 0; y < height; ++y)
    std::memcpy(out + std::size_t(y) * std::size_t(stride), in + std::size_t(y) * std::size_t(sourceRowBytes),
                std::size_t(sourceRowBytes));
}

// Attaches the data for this output slot to a filled frame. The result is either the frame itself,
// without an additional reference, or a new HdrFrame with one reference of its own. In both cases
// the caller's reference on the frame is left untouched.
dlapi::IDeckLinkVideoFrame* Runner::prepareFrame(dlapi::IDeckLinkMutableVideoFrame* frame, std::int64_t slot) {
  sdidata::OutView v;
  const ViewKind view = currentView();
  v.kind = view.kind;
  v.key = view.key;
  v.fps = mode.fps;
  v.width = width;
  v.height = height;
  v.device = deviceName.toStdString();
  const std::uint64_t seq = sequence++;
  sdidata::OutFrame data = sdidata::outputFrame(index, v, seq, slot);
  if (timecode && data.hasTimecode) {
    const sdi::Timecode& tc = data.timecode;
    // The recording bit 16 is set only together with the trigger bit 8; recording without a
    // trigger sets neither.
    std::uint32_t flags = (tc.dropFrame ? 1u : 0u) | (data.recordTrigger ? 8u : 0u) |
                          (data.recordTrigger && data.recording ? 16u : 0u);
    int frames = tc.frames;
    const bool high = mode.fps > 30.5;
    std::uint32_t withField = flags;
    // Above 30 fps two frames share one timecode number and the field bit tells them apart: frame
    // 47 is sent as 23 with the bit set, frame 46 as 23 without it.
    if (high) {
      if (frames & 1) withField |= 2;
      frames /= 2;
    }
    std::vector<std::uint32_t> formats = {fourcc("rpv1"), fourcc("rplt")};
    // This format is added only for standard-definition heights.
    if (height <= 576) formats.push_back(fourcc("vitc"));
    for (std::uint32_t format : formats) {
      frame->SetTimecodeFromComponents(format, std::uint8_t(tc.hours), std::uint8_t(tc.minutes), std::uint8_t(tc.seconds),
                                       std::uint8_t(frames), withField);
      if (data.userBits != 0) frame->SetTimecodeUserBits(format, data.userBits);
    }
    // This format carries the undivided frame number, 47 in the example above, and so takes the
    // flags without the field bit.
    if (highFrameRateTimecode && high)
      frame->SetTimecodeFromComponents(fourcc("rphr"), std::uint8_t(tc.hours), std::uint8_t(tc.minutes),
                                       std::uint8_t(tc.seconds), std::uint8_t(tc.frames), flags);
  }
  if (ancillary)
    if (auto list = dl::query<dlapi::IDeckLinkVideoFrameAncillaryPackets>(frame,
                                                                          dlapi::IID_IDeckLinkVideoFrameAncillaryPackets)) {
      // Pool frames are reused, so packets from the previous use must go first or they would be
      // sent again.
      list->DetachAllPackets();
      for (sdi::Anc& p : data.packets) {
        auto* packet = new AncPacket(p.did, p.sdid, p.line, std::move(p.data));
        list->AttachPacket(packet);
        // Gives up the creator's reference; from here the list's own reference keeps the packet
        // alive.
        packet->Release();
      }
      packets += data.packets.size();
    }
  if (data.hdr && hdrMetadata) return static_cast<dlapi::IDeckLinkVideoFrame*>(new HdrFrame(frame, data));
  return frame;
}

}  // namespace brv::decklink
