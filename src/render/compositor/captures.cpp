// Capture slots: the render thread converts a slot's view when a reader
// wants it, reads it back asynchronously and queues what arrives; a picture
// the CPU made is handed to the capture workers instead, which scale and
// convert it and queue it themselves (capture_converter.h). Callers
// take the newest frame (`capture`, `captureNow`), which asks for the next
// frame drawn only, or every frame since their last call (`captureAll`,
// `captureSurfaces`), which keeps the slot recorded every frame while they
// call; each frame comes with its age in frames. A changed configuration gets a fresh buffer, so frames
// converted for the old one are never handed out for the new one.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>

#include "render/compositor/capture_converter.h"
#include "render/compositor/capture_rows.h"
#include "render/compositor/capture_slot.h"
#include "render/compositor/compositor.h"

namespace brv::render {

namespace {

// Frames older than this are not handed out.
constexpr std::int64_t kMaxAge = 6;
// A slot read in full within this many frames is recorded every frame.
constexpr std::int64_t kRecordWithin = 3;
// A reader of the newest frame calling at intervals longer than this is
// also recorded this many frames before its next call is due (the picture
// of the frame after its last call would be too old by then).
constexpr std::int64_t kAheadAfter = 4;
constexpr std::int64_t kAhead = 2;
// A slot not asked for during this many frames is removed.
constexpr std::int64_t kExpireAfter = 121;

// yuv.frag's uniform block.
struct YuvBlock {
  std::array<float, 2> texel{0, 0};
  std::int32_t plane = 0;
};
static_assert(sizeof(YuvBlock) == 12);

// Views whose texture keeps the frame's picture until the frame ends, so
// that a read-back of it gives that picture.
bool stableView(const ViewKind& view) {
  if (view.black > 0 || view.white < 255) return false;
  return view.kind == ViewKind::kOutput || view.kind == ViewKind::kPreview ||
         view.kind == ViewKind::kMultiView;
}

}  // namespace

int captureSize(int value) { return std::max(2, value - (value & 1)); }

unsigned surfaceFormat(CaptureFormat format) {
  switch (format) {
    case CaptureFormat::Bgra:
    case CaptureFormat::BgraOpaque:
    case CaptureFormat::BgraStraight:
      return 0x42475241;  // 'BGRA'
    case CaptureFormat::Nv12:
      return 0x34323076;  // '420v'
    case CaptureFormat::Uyvy:
      return 0x32767579;  // '2vuy'
    default:
      return 0;
  }
}

CaptureSlot& Compositor::slotFor(const std::string& id) {
  auto& slot = captures_[id];
  if (!slot) slot = std::make_unique<CaptureSlot>();
  return *slot;
}

void Compositor::prepareCapture(CaptureSlot& slot, const ViewKind& view, int width, int height,
                                CaptureFormat format, bool surfaces, SlotRead read) {
  const std::int64_t now = frameCounter.load();
  if (read == SlotRead::All) {
    slot.lastReadAll = now;
  } else if (read == SlotRead::Newest) {
    if (slot.lastRequest >= 0 && now > slot.lastRequest) slot.interval = now - slot.lastRequest;
    slot.wanted = true;
  }
  if (slot.width == width && slot.height == height && slot.format == format &&
      slot.view == view && slot.surfaces == surfaces) {
    slot.lastRequest = now;
    return;
  }
  slot.reset = true;
  slot.wanted = true;
  slot.buffer = std::make_shared<CaptureBuf>();
  slot.view = view;
  slot.width = width;
  slot.height = height;
  slot.format = format;
  slot.surfaces = surfaces;
  slot.lastDelivered = -1;
  slot.lastRequest = now;
}

bool Compositor::captureLocked(CaptureSlot& slot, const ViewKind& view, int width, int height,
                               CaptureFormat format, Bytes& bytes, int* age, long long frame,
                               SlotRead read) {
  prepareCapture(slot, view, width, height, format, false, read);
  CaptureBuf& buf = *slot.buffer;
  std::lock_guard lock(buf.mutex);
  while (buf.frames.size() > 1) {
    buf.keepSpare(std::move(buf.frames.front().second));
    buf.frames.pop_front();
  }
  if (frame < 0) frame = frameCounter.load();
  // A picture the capture workers converted may arrive after a later one
  // the device read back was handed out: one older than the caller has is
  // not handed out (frame numbers only grow).
  if (!buf.frames.empty() && buf.frames.front().first < slot.lastDelivered) {
    buf.keepSpare(std::move(buf.frames.front().second));
    buf.frames.pop_front();
  }
  if (buf.frames.empty() || buf.frames.front().first < frame - kMaxAge) return false;
  auto& entry = buf.frames.front();
  std::swap(entry.second, bytes);
  buf.keepSpare(std::move(entry.second));
  slot.lastDelivered = entry.first;
  if (age) *age = static_cast<int>(frame - entry.first);
  buf.frames.pop_front();
  return true;
}

bool Compositor::capture(const std::string& id, const ViewKind& view, int width, int height,
                         CaptureFormat format, Bytes& bytes, int* age) {
  std::lock_guard lock(captureMutex_);
  return captureLocked(slotFor(id), view, captureSize(width), captureSize(height), format, bytes,
                       age, -1);
}

int Compositor::captureAll(const std::string& id, const ViewKind& view, int width, int height,
                           CaptureFormat format, const CaptureCallback& callback, long long frame) {
  width = captureSize(width);
  height = captureSize(height);
  if (frame < 0) frame = frameCounter.load();
  std::deque<std::pair<std::int64_t, CaptureBytes>> older;
  Bytes newest;
  int newestAge = 0;
  bool took = false;
  std::int64_t delivered = -1;
  std::shared_ptr<CaptureBuf> buffer;
  {
    std::lock_guard lock(captureMutex_);
    CaptureSlot& slot = slotFor(id);
    if (slot.width == width && slot.height == height && slot.format == format &&
        slot.view == view && !slot.surfaces) {
      delivered = slot.lastDelivered;
      std::lock_guard bufLock(slot.buffer->mutex);
      auto& frames = slot.buffer->frames;
      while (frames.size() > 1) {
        older.push_back(std::move(frames.front()));
        frames.pop_front();
      }
    }
    took = captureLocked(slot, view, width, height, format, newest, &newestAge, frame,
                         SlotRead::All);
    buffer = slot.buffer;
  }
  int calls = 0;
  for (auto& [number, bytes] : older) {
    // Older than a frame already handed out: come late from the workers.
    if (number < frame - kMaxAge || number < delivered) continue;
    if (callback) callback(bytes, static_cast<int>(frame - number));
    ++calls;
  }
  if (took) {
    if (callback) callback(newest, newestAge);
    ++calls;
  }
  // What the reader left in the vectors (a picture it copied, or its own
  // earlier vector swapped in) is kept for the slot's next frames rather
  // than freed here.
  for (auto& entry : older) buffer->giveBack(std::move(entry.second));
  buffer->giveBack(std::move(newest));
  return calls;
}

int Compositor::captureSurfaces(const std::string& id, const ViewKind& view, int width, int height,
                                CaptureFormat format, const SurfaceCallback& callback,
                                long long frame) {
  Gpu* device = gpu();
  const int f = static_cast<int>(format);
  if (!device || !device->surfacesSupported() || f < 1 || f > 5) return -1;
  width = captureSize(width);
  height = captureSize(height);
  if (frame < 0) frame = frameCounter.load();
  std::deque<std::pair<std::int64_t, std::shared_ptr<void>>> taken;
  std::int64_t previous = -1;
  {
    std::lock_guard lock(captureMutex_);
    CaptureSlot& slot = slotFor(id);
    prepareCapture(slot, view, width, height, format, true, SlotRead::All);
    {
      std::lock_guard bufLock(slot.buffer->mutex);
      taken.swap(slot.buffer->surfaceFrames);
    }
    previous = slot.lastDelivered;
    for (const auto& [number, surface] : taken)
      if (number > slot.lastDelivered && number >= frame - kMaxAge) slot.lastDelivered = number;
  }
  int calls = 0;
  for (const auto& [number, surface] : taken) {
    if (number <= previous || number < frame - kMaxAge) continue;
    if (callback) callback(surface, static_cast<int>(frame - number));
    ++calls;
  }
  return calls;
}

bool Compositor::captureNow(const std::string& id, const ViewKind& view, int width, int height,
                            CaptureFormat format, Bytes& bytes) {
  width = captureSize(width);
  height = captureSize(height);
  std::shared_ptr<CaptureBuf> buffer;
  bool unrecorded = false;
  // With a render thread, the newest frame drawn when the call came: a
  // frame whose drawing has begun since is not waited for, its picture
  // being no fresher for the caller than the one before it.
  const bool thread = threadRunning();
  const std::int64_t wanted = thread ? drawnFrame_.load() : frameCounter.load();
  {
    std::lock_guard lock(captureMutex_);
    CaptureSlot& slot = slotFor(id);
    const std::int64_t now = frameCounter.load();
    int age = -1;
    if (captureLocked(slot, view, width, height, format, bytes, &age, now) && now - age >= wanted)
      return true;
    buffer = slot.buffer;
    unrecorded = slot.reset;
  }
  if (thread) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    // A new or changed slot would first be recorded with the next frame,
    // which at 30 fps and below comes about as late as the wait ends.
    if (unrecorded) recordUnrecordedSoon(id);
    std::unique_lock lock(buffer->mutex);
    buffer->cv.wait_until(lock, giveUp, [&] {
      return !buffer->frames.empty() && buffer->frames.back().first >= wanted;
    });
  } else {
    // No render thread: record the slot now and wait for the device and
    // the capture's workers.
    {
      std::lock_guard lock(captureMutex_);
      recordCapture(slotFor(id));
    }
    if (Gpu* device = gpu()) device->submit(true);
    captureConverter_->wait(buffer.get());
  }
  std::lock_guard lock(captureMutex_);
  const bool took = captureLocked(slotFor(id), view, width, height, format, bytes, nullptr, -1,
                                  SlotRead::Take);
  return !bytes.empty() || took;
}

void Compositor::recordUnrecordedSoon(const std::string& id) {
  {
    std::lock_guard lock(planMutex_);
    if (!running_ || stop_) return;
    // Runs after the frame being drawn, as the picture of that frame.
    tasks_.push_back([this, id] {
      {
        std::lock_guard captureLock(captureMutex_);
        const auto it = captures_.find(id);
        if (it == captures_.end() || !it->second->reset) return;
        recordCapture(*it->second);
      }
      if (Gpu* device = gpu()) device->submit(false);
    });
  }
  planCv_.notify_all();
}

Compositor::BytesReturn Compositor::captureReturn(const std::string& id) {
  std::weak_ptr<CaptureBuf> buffer;
  {
    std::lock_guard lock(captureMutex_);
    const auto it = captures_.find(id);
    if (it == captures_.end()) return {};
    buffer = it->second->buffer;
  }
  // Held weakly: a frame may outlive its slot, and a slot made again for
  // another size or format has a buffer of its own.
  return [buffer = std::move(buffer)](Bytes&& bytes) {
    if (auto b = buffer.lock()) b->giveBack(std::move(bytes));
  };
}

void Compositor::releaseCapture(const std::string& id) {
  std::unique_ptr<CaptureSlot> slot;
  {
    std::lock_guard lock(captureMutex_);
    const auto it = captures_.find(id);
    if (it == captures_.end()) return;
    slot = std::move(it->second);
    captures_.erase(it);
  }
  // The targets go with the render thread's next frame (retired targets
  // are disposed there, after the GPU is done with them).
  retire(slot->target);
  retire(slot->chromaTarget);
  retire(slot->shown);
}

std::size_t Compositor::captureSlotCount() const {
  std::lock_guard lock(captureMutex_);
  return captures_.size();
}

void Compositor::yuvPass(RenderTarget& target, GpuTex* picture, int plane, int width, int height) {
  Gpu* device = gpu();
  target.bind(true, {0, 0, 0, 0});
  Gpu::Quad quad;
  quad.matrix = rectMatrix(0, target.height, target.width, -target.height, target.width,
                           target.height);
  YuvBlock block;
  block.texel = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)};
  block.plane = plane;
  GpuTex* textures[] = {picture ? picture : empty_.tex};
  device->draw(Prog::Yuv, quad, &block, sizeof(block), textures, 1, false, nullptr);
}

void Compositor::recordSurface(CaptureSlot& slot, GpuTex* picture) {
  Gpu* device = gpu();
  std::shared_ptr<void> surface = device->newSurface(surfaceFormat(slot.format), slot.width,
                                                     slot.height);
  if (!surface) return;
  const int w = slot.width, h = slot.height;
  struct PlanePass {
    int plane;
    TexFormat format;
    int width, height, yuvPlane;
  };
  std::vector<PlanePass> passes;
  switch (slot.format) {
    case CaptureFormat::Nv12:
      passes = {{0, TexFormat::R8, w, h, 0}, {1, TexFormat::RG8, w / 2, h / 2, 1}};
      break;
    case CaptureFormat::Uyvy:
      passes = {{0, TexFormat::RGBA8, w / 2, h, 2}};
      break;
    case CaptureFormat::BgraOpaque:
      passes = {{0, TexFormat::RGBA8, w, h, 3}};
      break;
    case CaptureFormat::BgraStraight:
      passes = {{0, TexFormat::RGBA8, w, h, 5}};
      break;
    default:
      passes = {{0, TexFormat::RGBA8, w, h, 4}};
      break;
  }
  for (const PlanePass& p : passes) {
    GpuTex* planeTexture = device->surfaceTexture(surface.get(), p.plane, p.format, true);
    if (!planeTexture) continue;
    RenderTarget wrap;
    wrap.tex = planeTexture;
    wrap.width = p.width;
    wrap.height = p.height;
    wrap.format = p.format;
    yuvPass(wrap, picture, p.yuvPlane, w, h);
  }
  device->afterFrame([buffer = slot.buffer, surface, frame = frameNumber_] {
    std::lock_guard lock(buffer->mutex);
    while (buffer->surfaceFrames.size() >= 4) buffer->surfaceFrames.pop_front();
    buffer->surfaceFrames.emplace_back(frame, surface);
    buffer->cv.notify_all();
  });
}

void Compositor::recordCapture(CaptureSlot& slot) {
  Gpu* device = gpu();
  if (!device) return;
  slot.wanted = false;
  if (slot.reset) {
    retire(slot.target);
    retire(slot.chromaTarget);
    retire(slot.shown);
    slot.reset = false;
  }
  // A frame that draws nothing new hands out the picture already read
  // back, once the last one read has arrived.
  if (reuse_ && !slot.surfaces && slot.recordedAt >= validSince_) {
    CaptureBuf& buffer = *slot.buffer;
    std::lock_guard lock(buffer.mutex);
    if (buffer.lastFrame == slot.recordedAt) {
      // Into a kept vector: no new allocation per frame.
      CaptureBytes& again = buffer.queue(frameNumber_);
      again.assign(buffer.last.begin(), buffer.last.end());
      buffer.cv.notify_all();
      return;
    }
  }
  slot.recordedAt = frameNumber_;
  if (recordStraightNv12(slot)) return;
  // The view at the capture's size when it can be drawn so (its own
  // target then holds this frame's picture to the end of the frame), else
  // its full-size picture.
  GpuTex* picture = nullptr;
  if (atSizeInput(slot.view, slot.width, slot.height)) {
    if (!slot.shown.tex) slot.shown.create(slot.width, slot.height, TexFormat::RGBA8);
    if (drawAtSize(slot.view, slot.shown)) picture = slot.shown.tex;
  }
  const bool stable = picture ? true : stableView(slot.view);
  if (!picture) picture = viewTexture(slot.view);
  if (slot.surfaces) {
    recordSurface(slot, picture);
    return;
  }
  const int w = slot.width, h = slot.height;
  const CaptureFormat format = slot.format;
  const std::int64_t frame = frameNumber_;
  const std::size_t expected = captureBytes(w, h, format);
  // Only a frame like the one before can be followed by unchanged frames
  // that hand its picture out again; others keep no copy of it.
  const bool keep = alikeFrames_ >= 1;
  // A picture the CPU made this frame is handed to the capture's workers
  // as it stands (the pixels its pass started from, which the device keeps
  // unchanged), to be scaled to the capture's size there and converted to
  // its format: whatever the format, the device neither draws nor reads
  // back, and the render thread goes on with its frame.
  if (cpuPictures_ && picture) {
    int stride = 0;
    std::shared_ptr<const QByteArray> pixels = device->pendingFill(picture, &stride);
    if (pixels) {
      CaptureConverter::Job job;
      job.buffer = slot.buffer;
      job.frame = frame;
      job.opaque = opaqueFills_.count(pixels.get()) > 0;
      // The program's NV12 made beside it for this capture goes as it is.
      if (format == CaptureFormat::Nv12 && pixels.get() == programNv12From_ &&
          slot.buffer == programNv12Buffer_ && picture->width == w && picture->height == h &&
          stride == w * 4)
        job.ready = std::move(programNv12_);
      job.from = std::move(pixels);
      job.fromStride = stride;
      job.fromWidth = picture->width;
      job.fromHeight = picture->height;
      job.width = w;
      job.height = h;
      job.format = format;
      job.keep = keep;
      job.everyFrame = frameNumber_ - slot.lastReadAll <= kRecordWithin;
      if (captureConverter_->submit(std::move(job))) return;
    }
  }
  // A view of the capture's own size is read straight from its texture,
  // without a pass of its own, and converted to the capture's format while
  // its rows (bottom first, premultiplied RGBA) are copied out.
  if (picture && stable && picture->width == w && picture->height == h &&
      picture->format == TexFormat::RGBA8) {
    const std::size_t texture = std::size_t(w) * h * 4;
    device->readBack(picture, [buffer = slot.buffer, frame, expected, texture, w, h, format,
                               keep](const QByteArray& b) {
      if (static_cast<std::size_t>(b.size()) < texture) return;
      // Converted outside the lock, so that callers taking frames do not
      // wait for it.
      CaptureBytes out = buffer->takeSpare();
      out.resize(expected);
      convertRows(reinterpret_cast<const std::uint8_t*>(b.constData()), out.data(), w, h, format);
      std::lock_guard lock(buffer->mutex);
      CaptureBytes& queued = buffer->queue(frame);
      std::swap(queued, out);
      buffer->keepSpare(std::move(out));
      if (keep) buffer->keepLast(queued, frame);
      buffer->cv.notify_all();
    });
    return;
  }
  if (!slot.target.tex) {
    if (format == CaptureFormat::Uyvy)
      slot.target.create(w / 2, h, TexFormat::RGBA8);
    else if (format == CaptureFormat::Nv12)
      slot.target.create(w, h, TexFormat::R8);
    else
      slot.target.create(w, h, TexFormat::RGBA8);
  }
  if (format == CaptureFormat::Nv12 && !slot.chromaTarget.tex)
    slot.chromaTarget.create(w / 2, h / 2, TexFormat::RG8);
  if (!slot.target.tex) return;

  switch (format) {
    case CaptureFormat::BgraOpaque:
      yuvPass(slot.target, picture, 3, w, h);
      break;
    case CaptureFormat::BgraStraight:
      yuvPass(slot.target, picture, 5, w, h);
      break;
    case CaptureFormat::Uyvy:
      yuvPass(slot.target, picture, 2, w, h);
      break;
    case CaptureFormat::Nv12: {
      if (!slot.chromaTarget.tex) return;
      yuvPass(slot.target, picture, 0, w, h);
      yuvPass(slot.chromaTarget, picture, 1, w, h);
      const std::size_t luma = std::size_t(w) * h;
      // The luma plane waits with its frame number and joins only the
      // chroma plane of the same frame.
      device->readBack(slot.target.tex, [buffer = slot.buffer, frame, luma](const QByteArray& b) {
        std::lock_guard lock(buffer->mutex);
        if (static_cast<std::size_t>(b.size()) < luma) {
          buffer->lumaFrame = -1;
          return;
        }
        buffer->lumaPending.assign(b.constData(), b.constData() + luma);
        buffer->lumaFrame = frame;
      });
      device->readBack(slot.chromaTarget.tex,
                       [buffer = slot.buffer, frame, luma, keep](const QByteArray& b) {
                         std::lock_guard lock(buffer->mutex);
                         const std::size_t chroma = luma / 2;
                         if (buffer->lumaFrame != frame || buffer->lumaPending.size() < luma ||
                             static_cast<std::size_t>(b.size()) < chroma)
                           return;
                         CaptureBytes& out = buffer->queue(frame);
                         out.resize(luma + chroma);
                         std::memcpy(out.data(), buffer->lumaPending.data(), luma);
                         std::memcpy(out.data() + luma, b.constData(), chroma);
                         if (keep) buffer->keepLast(out, frame);
                         buffer->lumaFrame = -1;
                         buffer->cv.notify_all();
                       });
      return;
    }
    default: {
      slot.target.bind(true, {0, 0, 0, 1});
      if (picture) {
        BlitOpts copy;
        copy.blend = false;
        copy.swapRB = format == CaptureFormat::Bgra;
        blit(picture, rectMatrix(0, h, w, -h, w, h), copy);
      }
      break;
    }
  }
  const auto deliver = [buffer = slot.buffer, frame, expected, keep](const QByteArray& b) {
    if (static_cast<std::size_t>(b.size()) < expected) return;
    std::lock_guard lock(buffer->mutex);
    CaptureBytes& out = buffer->queue(frame);
    out.resize(expected);
    std::memcpy(out.data(), b.constData(), expected);
    if (keep) buffer->keepLast(out, frame);
    buffer->cv.notify_all();
  };
  device->readBack(slot.target.tex, deliver);
}

void Compositor::prepareProgramNv12() {
  // What the last frame made and no capture took goes back to its buffer.
  if (programNv12Buffer_ && !programNv12_.empty())
    programNv12Buffer_->giveBack(std::move(programNv12_));
  programNv12Buffer_.reset();
  programNv12_.clear();
  programNv12From_ = nullptr;
  if (!cpuPictures_ || reuse_ || keepProgram_ || (width_ & 1) || (height_ & 1)) return;
  std::lock_guard lock(captureMutex_);
  for (const auto& [id, slot] : captures_) {
    const ViewKind& view = slot->view;
    if (view.kind == ViewKind::kOutput && view.black <= 0 && view.white >= 255 &&
        slot->format == CaptureFormat::Nv12 && !slot->surfaces && slot->width == width_ &&
        slot->height == height_ && captureDue(*slot)) {
      programNv12Buffer_ = slot->buffer;
      return;
    }
  }
}

bool Compositor::captureDue(const CaptureSlot& slot) const {
  if (slot.wanted) return true;
  // Until a reader of the newest frame has called twice its interval is
  // unknown, and the slot is recorded for a few frames after the call, as
  // for a reader of every frame.
  const std::int64_t readAll =
      std::max(slot.lastReadAll, slot.interval == 0 ? slot.lastRequest : std::int64_t(-1000));
  if (frameNumber_ - readAll <= kRecordWithin) return true;
  return slot.interval > kAheadAfter &&
         frameNumber_ == slot.lastRequest + slot.interval - kAhead;
}

void Compositor::recordCaptures() {
  std::lock_guard lock(captureMutex_);
  for (auto it = captures_.begin(); it != captures_.end();) {
    CaptureSlot& slot = *it->second;
    const std::int64_t age = frameNumber_ - slot.lastRequest;
    if (age >= kExpireAfter) {
      retire(slot.target);
      retire(slot.chromaTarget);
      retire(slot.shown);
      it = captures_.erase(it);
      continue;
    }
    if (captureDue(slot)) recordCapture(slot);
    ++it;
  }
}

void Compositor::disposeCaptures() {
  std::lock_guard lock(captureMutex_);
  for (auto& [id, slot] : captures_) {
    slot->target.dispose();
    slot->chromaTarget.dispose();
    slot->shown.dispose();
  }
  captures_.clear();
}

}  // namespace brv::render
