// Video delay inputs: every frame the input is drawn, the picture it delays
// (the program copy or another input) is copied once into a ring of
// reduced-size targets (the frame periods a slow drawing fell behind share
// that copy), and the ring is played back behind the recording or, with
// recording stopped, looped at the input's rate. The ring is read back one
// frame at a time when a clip is saved.
#include <QImage>
#include <algorithm>
#include <cstring>

#include "render/compositor/compositor.h"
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

void Compositor::disposeVideoDelay(const std::string& key) {
  const auto ring = videoDelays_.find(key);
  if (ring == videoDelays_.end()) return;
  for (RenderTarget& t : ring->second.targets) t.dispose();
  videoDelays_.erase(ring);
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
    for (RenderTarget& t : ring.targets) t.dispose();
    ring.targets.clear();
    ring.users.clear();
    ring.opaque.clear();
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
  int copiedInto = -1;  // the target recorded into this frame, if any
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
    // A program not drawn again since the ring last recorded it is the
    // picture its newest frames hold: these frames share their target.
    const bool same = !from && ring.recordedVersion != 0 &&
                      ring.recordedVersion == programVersion_ && ring.lastInto >= 0 &&
                      ring.lastInto < static_cast<int>(ring.targets.size());
    const auto unused = std::find(ring.users.begin(), ring.users.end(), 0);
    std::size_t into;
    if (same) {
      into = static_cast<std::size_t>(ring.lastInto);
    } else if (unused != ring.users.end()) {
      into = static_cast<std::size_t>(unused - ring.users.begin());
    } else {
      // Fewer targets than frames shown by others plus these: never more
      // than the capacity.
      ring.targets.emplace_back();
      ring.targets.back().create(ring.width, ring.height, TexFormat::RGBA8);
      ring.users.push_back(0);
      ring.opaque.push_back(false);
      into = ring.targets.size() - 1;
    }
    if (!same) {
      RenderTarget& slot = ring.targets[into];
      if (picture)
        copyInto(slot, picture);
      else
        slot.bind(true, {0, 0, 0, 0});
      ring.opaque[into] = picture && !from && programDrawn;
      copiedInto = static_cast<int>(into);
    }
    ring.lastInto = static_cast<int>(into);
    ring.recordedVersion = from ? 0 : programVersion_;
    for (int at : written) ring.frames[static_cast<std::size_t>(at)] = static_cast<int>(into);
    ring.users[into] += static_cast<int>(written.size());
  }
  const int frames = static_cast<int>(ring.frames.size());
  if (frames == 0) {
    ring.shownTarget = -1;
    ring.still = false;
    ring.shown = nullptr;
    ring.shownOpaque = false;
    return empty_.tex;
  }
  ring.position =
      videodelay::nextPosition(ring.position, rate * steps, ring.count, frames, d, recording);
  const int shown = ring.frames[videodelay::shownTarget(ring.position, frames, d)];
  ring.still = shown == ring.shownTarget && shown != copiedInto;
  ring.shownTarget = shown;
  ring.shown = ring.targets[static_cast<std::size_t>(shown)].tex;
  ring.shownOpaque = ring.opaque[static_cast<std::size_t>(shown)];
  *opaque = ring.shownOpaque;
  return ring.shown;
}

bool Compositor::delaysProgram(const InputState& input) const {
  const std::string what = input.source.delaySource.value_or("Output");
  return what == "Output" || !frameState_ || !frameState_->find(what);
}

void Compositor::stepProgramDelays() {
  stillDelays_.clear();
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
    std::vector<const RenderTarget*> targets;
    for (int i = 0; i < count; ++i) {
      const int t = videodelay::frameTarget(ring.count, static_cast<int>(ring.frames.size()),
                                            ring.capacity, back - i);
      targets.push_back(t < 0 ? nullptr
                              : &ring.targets[static_cast<std::size_t>(
                                    ring.frames[static_cast<std::size_t>(t)])]);
    }
    const std::vector<QImage> images = readTargets(targets);
    for (std::size_t i = 0; i < images.size(); ++i) {
      const QImage& image = images[i];
      if (image.isNull()) continue;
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
