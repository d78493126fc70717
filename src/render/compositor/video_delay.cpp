// Video delay inputs: every frame the input is drawn, the picture it delays
// (the program copy or another input) is copied once into a ring of
// reduced-size pictures (the frame periods a slow drawing fell behind share
// that copy), and the ring is played back behind the recording or, with
// recording stopped, looped at the input's rate. The ring is read back one
// frame at a time when a clip is saved.
//
// On a software renderer a picture the CPU made (a program filled from a
// clip's frame) is scaled to the ring by the delay workers instead of the
// device, and kept in memory; the device gets it when it is shown. A delay
// shown over the whole output draws such a picture by the CPU too, so its
// program is in memory for the ring in turn; while it is, the device's own
// copies due next are read back into memory ahead of being shown.
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/compositor/compositor.h"
#include "render/compositor/delay_scaler.h"
#include "render/compositor/video_delay_ring.h"

namespace brv::render {

namespace {

bool paramFlag(const InputState& input, const char* name, bool fallback) {
  const auto& params = input.source.params;
  if (!params || !params->is_object()) return fallback;
  const auto at = params->find(name);
  return at != params->end() && at->is_boolean() ? at->get<bool>() : fallback;
}

}  // namespace

DelayScaler& Compositor::delayScaler() {
  if (!delayScaler_) delayScaler_ = std::make_unique<DelayScaler>();
  return *delayScaler_;
}

void Compositor::disposeVideoDelay(const std::string& key) {
  const auto ring = videoDelays_.find(key);
  if (ring == videoDelays_.end()) return;
  if (delayScaler_) delayScaler_->forget(ring->second.id);
  for (RenderTarget& t : ring->second.targets) t.dispose();
  ring->second.showTarget.dispose();
  videoDelays_.erase(ring);
}

void Compositor::takeDelayPictures() {
  // The device's copies read back: the slot's picture moves into memory
  // unless the slot was recorded into again since.
  for (DelayReadBack& back : std::exchange(*delayReadBacks_, {})) {
    const auto ring = std::find_if(videoDelays_.begin(), videoDelays_.end(),
                                   [&](const auto& entry) { return entry.second.id == back.ring; });
    if (ring == videoDelays_.end()) continue;
    VideoDelayRing& r = ring->second;
    const auto t = static_cast<std::size_t>(back.target);
    if (t >= r.targets.size() || r.writtenFrame[t] != back.written || r.waitsFor[t] != 0 ||
        r.pixels[t])
      continue;
    r.pixels[t] = std::move(back.pixels);
    r.targets[t].dispose();
  }
  if (!delayScaler_) return;
  for (DelayScaler::Done& done : delayScaler_->take()) {
    const auto ring = std::find_if(videoDelays_.begin(), videoDelays_.end(),
                                   [&](const auto& entry) { return entry.second.id == done.ring; });
    if (ring == videoDelays_.end()) continue;
    VideoDelayRing& r = ring->second;
    const auto t = static_cast<std::size_t>(done.target);
    // A later job for the slot, or a slot that went: this picture is no
    // frame's any more.
    if (t >= r.targets.size() || r.waitsFor[t] != done.serial) continue;
    r.waitsFor[t] = 0;
    r.writtenFrame[t] = frameNumber_;
    // The picture stays in memory, where the CPU can scale it again for a
    // program that shows it, and goes to the device only when shown.
    r.pixels[t] = std::move(done.pixels);
    r.targets[t].dispose();
  }
}

GpuTex* Compositor::delayTexture(const InputState& input, int depth, int* width, int* height,
                                 bool* opaque) {
  bool shownOpaque = false;
  if (!opaque) opaque = &shownOpaque;
  *opaque = false;
  const double fps = frameState_ && frameState_->fps > 0 ? frameState_->fps : 29.97;
  const int d = videodelay::capacity(fps, input.source.delaySeconds.value_or(2.0));
  const int n = videodelay::width(input.source.resolution, width_, height_, d);
  VideoDelayRing& ring = videoDelays_[input.key];
  if (ring.capacity != d || ring.width != n) {
    if (delayScaler_) delayScaler_->forget(ring.id);
    for (RenderTarget& t : ring.targets) t.dispose();
    ring.targets.clear();
    ring.pixels.clear();
    ring.showTarget.dispose();
    ring.uploadedTarget = -1;
    ring.uploadedWritten = -1;
    ring.shownPixels.reset();
    ring.users.clear();
    ring.opaque.clear();
    ring.waitsFor.clear();
    ring.writtenFrame.clear();
    ring.readFrom.clear();
    ring.frames.clear();
    ring.count = 0;
    ring.capacity = d;
    ring.width = n;
    ring.position = -1;
    ring.drawnFrame = -1;
    ring.clock = {};
    ring.lastInto = -1;
    ring.recordedVersion = 0;
    ring.shownTarget = -1;
    ring.still = false;
    ring.held = false;
    ring.id = ++delayRingIds_;
  }
  ring.height = videodelay::height(n, width_, height_);
  *width = ring.width;
  *height = ring.height;
  // Drawn a second time in one frame (a full-frame or source-only variant):
  // the same picture, nothing recorded again.
  if (ring.drawnFrame == frameNumber_) {
    *opaque = ring.shown && ring.shownOpaque;
    return ring.shown ? ring.shown : empty_.tex;
  }
  // Frame periods since the last drawn frame: more than one when the render
  // thread fell behind, and every one of them is recorded and played.
  const int steps = videodelay::frameSteps(ring.clock, clock_->now(), fps,
                                           ring.drawnFrame == frameNumber_ - 1, d);
  ring.drawnFrame = frameNumber_;

  const double rate = videodelay::playRate(input.rate);
  bool recording = paramFlag(input, "delayRecording", true);
  if (recording && paramFlag(input, "delaySaving", false)) recording = false;
  if (recording) {
    const std::string what = input.source.delaySource.value_or("Output");
    const InputState* from = what == "Output" || !frameState_ ? nullptr : frameState_->find(what);
    // The program as the frame before left it: the program copy once this
    // frame's program is drawn, the program target before.
    GpuTex* picture = from            ? renderInput(from->key, depth + 1)
                      : delayProgram_ ? delayProgram_
                                      : programCopy_.tex;
    const bool programDrawn = delayProgram_ ? delayProgramDrawn_ : programCopy_.renderedFrame >= 0;
    // Every frame period that passed is a frame of the ring, and all of
    // them hold this one picture: it is copied once, into a target no
    // remaining frame shows, and those frames share it.
    std::vector<int> written;
    for (int i = 0; i < steps; ++i) {
      std::size_t at;
      if (static_cast<int>(ring.frames.size()) < d) {
        ring.frames.push_back(-1);
        at = ring.frames.size() - 1;
      } else {
        at = static_cast<std::size_t>(ring.count % d);
        --ring.users[static_cast<std::size_t>(ring.frames[at])];
      }
      written.push_back(static_cast<int>(at));
      ++ring.count;
    }
    const bool hasLast =
        ring.lastInto >= 0 && ring.lastInto < static_cast<int>(ring.targets.size());
    // A program not drawn again since the ring last recorded it is the
    // picture its newest frames hold: these frames share their target.
    bool same =
        !from && ring.recordedVersion != 0 && ring.recordedVersion == programVersion_ && hasLast;
    // A picture the CPU made is scaled to the ring by a worker, unless this
    // frame shows what it records (a ring of fewer frames than it records
    // now): the render thread only hands it over and, in a later frame,
    // fills the slot from the worker's pixels.
    std::shared_ptr<const QByteArray> pixels;
    int stride = 0;
    if (!same && picture && cpuPictures_ && !cpuFillRefused_ && d > steps) {
      if (from) {
        if (Gpu* device = gpu()) pixels = device->pendingFill(picture, &stride);
      } else if (picture == programFillTex_) {
        pixels = programFill_;
        stride = programFillStride_;
      }
    }
    if (pixels && !delayScaler().accepts()) {
      // The workers are behind: these frames hold the picture recorded
      // last, so the delay keeps its length, or the render thread copies
      // the first one itself.
      pixels.reset();
      same = hasLast;
    }
    std::size_t into;
    const auto free = [&](std::size_t t) {
      // The picture shown last stays while one handed over is made, or
      // while it stands in for one not in yet: it is what shows until then.
      return ring.users[t] == 0 &&
             !((ring.held || pixels) && static_cast<int>(t) == ring.shownTarget);
    };
    std::size_t unused = 0;
    while (unused < ring.targets.size() && !free(unused)) ++unused;
    if (same) {
      into = static_cast<std::size_t>(ring.lastInto);
    } else if (unused < ring.targets.size()) {
      into = unused;
    } else {
      // Fewer targets than frames shown by others plus these: never more
      // than the capacity, and one more while a picture is held.
      ring.targets.emplace_back();
      ring.pixels.emplace_back();
      ring.users.push_back(0);
      ring.opaque.push_back(false);
      ring.waitsFor.push_back(0);
      ring.writtenFrame.push_back(-1);
      ring.readFrom.push_back(-1);
      into = ring.targets.size() - 1;
    }
    if (!same) {
      RenderTarget& slot = ring.targets[into];
      ring.waitsFor[into] = 0;
      // Copied by the device, the picture is the target's: the one in
      // memory goes.
      const auto onDevice = [&] {
        ring.pixels[into].reset();
        if (!slot.tex) slot.create(ring.width, ring.height, TexFormat::RGBA8);
      };
      if (pixels) {
        DelayScaler::Job job;
        job.ring = ring.id;
        job.serial = ++delayJobs_;
        job.target = static_cast<int>(into);
        job.from = std::move(pixels);
        job.fromStride = stride;
        job.fromWidth = picture->width;
        job.fromHeight = picture->height;
        job.width = ring.width;
        job.height = ring.height;
        const std::uint64_t serial = job.serial;
        if (delayScaler().submit(std::move(job))) {
          ring.waitsFor[into] = serial;
        } else {
          onDevice();
          copyInto(slot, picture);
          ring.writtenFrame[into] = frameNumber_;
        }
      } else {
        onDevice();
        if (picture)
          copyInto(slot, picture);
        else
          slot.bind(true, {0, 0, 0, 0});
        ring.writtenFrame[into] = frameNumber_;
      }
      ring.opaque[into] = picture && !from && programDrawn;
    }
    ring.lastInto = static_cast<int>(into);
    ring.recordedVersion = from ? 0 : programVersion_;
    for (int at : written) ring.frames[static_cast<std::size_t>(at)] = static_cast<int>(into);
    ring.users[into] += static_cast<int>(written.size());
  }
  const int frames = static_cast<int>(ring.frames.size());
  const auto empty = [&] {
    ring.shownTarget = -1;
    ring.still = false;
    ring.held = false;
    ring.shown = nullptr;
    ring.shownOpaque = false;
    ring.shownPixels.reset();
    return empty_.tex;
  };
  if (frames == 0) return empty();
  ring.position =
      videodelay::nextPosition(ring.position, rate * steps, ring.count, frames, d, recording);
  const int wanted = ring.frames[videodelay::shownTarget(ring.position, frames, d)];
  // A frame whose picture the workers have not finished is not shown yet:
  // the picture shown before stays (never another frame's in its place),
  // and nothing before the first picture is in.
  int shown = wanted;
  if (ring.waitsFor[static_cast<std::size_t>(wanted)] != 0) {
    const int before = ring.shownTarget;
    shown = before >= 0 && before < static_cast<int>(ring.targets.size()) &&
                    ring.waitsFor[static_cast<std::size_t>(before)] == 0
                ? before
                : -1;
  }
  if (shown < 0) return empty();
  ring.held = shown != wanted;
  ring.still = shown == ring.shownTarget &&
               ring.writtenFrame[static_cast<std::size_t>(shown)] != frameNumber_;
  ring.shownTarget = shown;
  const auto at = static_cast<std::size_t>(shown);
  ring.shownPixels = ring.pixels[at];
  if (ring.shownPixels) {
    // A picture in memory reaches the device once, when first shown.
    RenderTarget& show = ring.showTarget;
    if (!show.tex) show.create(ring.width, ring.height, TexFormat::RGBA8);
    if (ring.uploadedTarget != shown || ring.uploadedWritten != ring.writtenFrame[at]) {
      Gpu* device = gpu();
      if (!device || !device->beginPassFrom(show, ring.shownPixels, ring.width * 4)) {
        cpuFillRefused_ = true;
        show.bind(true, {0, 0, 0, 0});
      }
      ring.uploadedTarget = shown;
      ring.uploadedWritten = ring.writtenFrame[at];
    }
    ring.shown = show.tex;
  } else {
    ring.shown = ring.targets[at].tex;
  }
  ring.shownOpaque = ring.opaque[at];
  *opaque = ring.shownOpaque;
  readAhead(ring, d, steps);
  return ring.shown;
}

void Compositor::readAhead(VideoDelayRing& ring, int capacity, int steps) {
  // Shown where the CPU draws it, the device's copies the next frames show
  // are read back into memory before they are due: the program the CPU
  // makes from them is then recorded by the workers in turn.
  Gpu* device = gpu();
  if (!device || !cpuPictures_ || cpuFillRefused_ || !device->takesPassPixels() ||
      ring.wholeFrame < frameNumber_ - 2)
    return;
  const int frames = static_cast<int>(ring.frames.size());
  for (int ahead = 0; ahead <= 2 * steps + 1; ++ahead) {
    const int k = videodelay::shownTarget(ring.position + ahead, frames, capacity);
    if (k < 0) break;
    const auto t = static_cast<std::size_t>(ring.frames[static_cast<std::size_t>(k)]);
    RenderTarget& slot = ring.targets[t];
    if (ring.pixels[t] || ring.waitsFor[t] != 0 || !slot.tex ||
        ring.readFrom[t] == ring.writtenFrame[t])
      continue;
    ring.readFrom[t] = ring.writtenFrame[t];
    const int w = ring.width, h = ring.height;
    DelayReadBack back{ring.id, static_cast<int>(t), ring.writtenFrame[t], nullptr};
    device->readBack(slot.tex,
                     [inbox = delayReadBacks_, back, w, h](const QByteArray& bytes) mutable {
                       const qsizetype size = qsizetype(w) * h * 4;
                       if (bytes.size() < size) return;
                       back.pixels = std::make_shared<QByteArray>(bytes.constData(), size);
                       inbox->push_back(std::move(back));
                     });
  }
}

bool Compositor::delayFromCpu(RenderTarget& target, const InputState& input, const std::string& key,
                              int pw, int ph, bool opaque, const std::array<float, 4>& clear) {
  if (!cpuPictures_ || cpuFillRefused_ || target.width != width_ || target.height != height_)
    return false;
  const auto ring = videoDelays_.find(input.key);
  if (ring == videoDelays_.end()) return false;
  // Only the picture as it stands over the whole target, as the device
  // draws it there without a clear or blending.
  if ((frameState_ && frameState_->views.count(key)) || input.colourKey.keyFillInput ||
      input.flattenLayers || !(input.positionMain == Position{}) ||
      std::any_of(input.effects.begin(), input.effects.end(), [](auto& e) { return e.enabled; }) ||
      !plainProcessing(input, pw, ph) || processAlpha(input, pw, ph) != 1)
    return false;
  const FitBox fit = fitRect(pw, ph, input.aspect);
  if (std::abs(fit.width - width_) >= 1e-3 || std::abs(fit.height - height_) >= 1e-3) return false;
  // Over an opaque clear only an opaque picture gives its own pixels.
  if (!opaque && clear != std::array<float, 4>{0, 0, 0, 0}) return false;
  VideoDelayRing& r = ring->second;
  r.wholeFrame = frameNumber_;
  if (!r.shownPixels) return false;
  return scaledFromCpu(target, *r.shownPixels, r.width * 4, r.width, r.height);
}

bool Compositor::delaysProgram(const InputState& input) const {
  const std::string what = input.source.delaySource.value_or("Output");
  return what == "Output" || !frameState_ || !frameState_->find(what);
}

void Compositor::stepProgramDelays() {
  stillDelays_.clear();
  takeDelayPictures();
  if (!frameState_) return;
  // Before this frame's program is drawn (or kept), the program target holds
  // the picture the frame before left.
  delayProgram_ = program_.tex;
  delayProgramDrawn_ = program_.renderedFrame >= 0;
  for (const InputState& input : frameState_->inputs) {
    if (input.type != "VideoDelay" || !delaysProgram(input)) continue;
    int width = 0, height = 0;
    delayTexture(input, 0, &width, &height);
    if (videoDelays_[input.key].still) stillDelays_.insert(input.key);
  }
  delayProgram_ = nullptr;
}

int Compositor::delayFrameCount(const std::string& key) {
  int count = 0;
  runSync([&] {
    const auto ring = videoDelays_.find(key);
    if (ring != videoDelays_.end()) count = static_cast<int>(ring->second.frames.size());
  });
  return count;
}

RgbaPicture Compositor::delayFrame(const std::string& key, int back) {
  return std::move(delayFrames(key, back, 1).front());
}

std::vector<RgbaPicture> Compositor::delayFrames(const std::string& key, int back, int count) {
  std::vector<RgbaPicture> pictures(static_cast<std::size_t>(std::max(count, 0)));
  if (pictures.empty()) return pictures;
  runSync([&] {
    const auto at = videoDelays_.find(key);
    if (at == videoDelays_.end()) return;
    const VideoDelayRing& ring = at->second;
    // The pictures the workers are still making are read as recorded.
    if (delayScaler_) {
      delayScaler_->wait(ring.id);
      takeDelayPictures();
    }
    std::vector<const RenderTarget*> targets;
    std::vector<std::shared_ptr<const QByteArray>> memory;
    for (int i = 0; i < count; ++i) {
      const int t = videodelay::frameTarget(ring.count, static_cast<int>(ring.frames.size()),
                                            ring.capacity, back - i);
      const auto at =
          t < 0 ? 0 : static_cast<std::size_t>(ring.frames[static_cast<std::size_t>(t)]);
      memory.push_back(t < 0 ? nullptr : ring.pixels[at]);
      targets.push_back(t < 0 || memory.back() ? nullptr : &ring.targets[at]);
    }
    const std::vector<QImage> images = readTargets(targets);
    for (std::size_t i = 0; i < memory.size(); ++i) {
      if (!memory[i]) continue;
      // A picture the workers made, bottom row first as the device's.
      RgbaPicture& picture = pictures[i];
      const std::size_t row = std::size_t(ring.width) * 4;
      picture.pixels.resize(row * std::size_t(ring.height));
      for (int y = 0; y < ring.height; ++y)
        std::memcpy(picture.pixels.data() + row * std::size_t(y),
                    memory[i]->constData() + row * std::size_t(ring.height - 1 - y), row);
      picture.width = ring.width;
      picture.height = ring.height;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
      const QImage& image = images[i];
      if (image.isNull() || memory[i]) continue;
      // The device delivers the bottom row first.
      RgbaPicture& picture = pictures[i];
      const std::size_t row = std::size_t(image.width()) * 4;
      picture.pixels.resize(row * std::size_t(image.height()));
      for (int y = 0; y < image.height(); ++y)
        std::memcpy(picture.pixels.data() + row * std::size_t(y),
                    image.constScanLine(image.height() - 1 - y), row);
      picture.width = image.width();
      picture.height = image.height();
    }
  });
  return pictures;
}

}  // namespace brv::render
