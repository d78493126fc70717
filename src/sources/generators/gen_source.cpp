/*
 * Runs a drawing thread that turns a generator's params into video frames, one engine frame ahead.
 * After start, an update publishes the picture held for the current frame and then ticks the loop,
 * which draws the next picture and holds it for the following update. Changes from apply or wake,
 * and a new output size, skip that wait and are published as soon as they are drawn. Params, flags
 * and the held picture are shared under stateMutex, while drawing and publishing happen outside
 * it.
 */
#include "sources/generators/gen_source.h"

#include <QDateTime>
#include <cmath>

#include "app/thread_role.h"
#include "engine/sources/video_frame.h"
#include "sources/generators/gen_params.h"
#include "state/input_state.h"

namespace brv::gen {

EngineFacts& EngineFacts::current() {
  static EngineFacts facts;
  return facts;
}

// A clock supplied through EngineFacts takes precedence over the system's, here and in
// wallClockMs.
double steadySeconds() {
  const auto& facts = EngineFacts::current();
  if (facts.steadyMs) return facts.steadyMs() / 1000.0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         1e9;
}

std::int64_t wallClockMs() {
  const auto& facts = EngineFacts::current();
  if (facts.wallMs) return facts.wallMs();
  return QDateTime::currentMSecsSinceEpoch();
}

GenSource::GenSource(const InputState& input)
    : Source(input), params(paramsOf(input)), startTime(std::chrono::steady_clock::now()) {
  remoteFolders_ = remoteFileFolders(params);
  const QSize s = outputSize();
  width = s.width();
  height = s.height();
  const auto& facts = EngineFacts::current();
  const double f = facts.fps ? facts.fps() : 0;
  // A rate of 1 or less counts as unknown and leaves `fps` at its initial value.
  if (f > 1) fps = f;
}

GenSource::~GenSource() {
  // The loop calls virtual methods, and a subclass's members are already gone here, so a subclass
  // whose drawing uses its own members must call stopLoop in its own destructor.
  stopLoop();
  buffers.clear();
}

void GenSource::stopLoop() {
  {
    std::lock_guard lock(stateMutex);
    // Set under the mutex so that the loop cannot miss it between testing its wait condition and
    // going to sleep. A second call finds no joinable thread and does nothing more.
    quitting = true;
  }
  wakeCond.notify_all();
  if (thread.joinable()) thread.join();
}

void GenSource::report(bool clearError) {
  if (!onInfo) return;
  SourceInfo info;
  info.width = width;
  info.height = height;
  info.clearError = clearError;
  onInfo(info);
}

void GenSource::start() {
  report(true);
  // Set before the thread exists, because the loop measures its times from it.
  startTime = std::chrono::steady_clock::now();
  thread = std::thread([this] {
    setThreadRole(ThreadRole::Interactive, 0);
    loop();
  });
}

// Called with true by update at an engine frame, and with false by the loop when a held picture
// has waited too long.
void GenSource::publishHeld(bool frameStart) {
  std::shared_ptr<const VideoFrame> frame;
  bool keep = false;
  {
    std::lock_guard lock(stateMutex);
    if (!held_) return;
    // A picture that must be seen and that no drawn frame showed (a busy
    // compositor replaced the plan that carried it) stays for this frame
    // too, once, in place of the one drawn for it.
    if (frameStart && lastKeep_ && feed->drawn.load(std::memory_order_relaxed) < lastCounter_) {
      lastKeep_ = false;
      held_.reset();
      return;
    }
    frame = std::move(held_);
    held_.reset();
    keep = heldKeep_;
  }
  publish(std::move(frame));
  {
    std::lock_guard lock(stateMutex);
    // The feed's counter after publishing identifies this picture; the test above compares it with
    // `drawn` to tell whether it has been shown.
    lastCounter_ = feed->counter.load();
    lastKeep_ = keep;
  }
  ++published_;
}

void GenSource::update(double, const InputState&) {
  // The picture drawn for this frame goes into it before its plan is made.
  publishHeld(true);
  const auto& facts = EngineFacts::current();
  const double f = facts.fps ? facts.fps() : 0;
  if (f > 1 && std::abs(f - fps.load()) > 1e-6) fps = f;
  const QSize s = outputSize();
  if (s.width() != width || s.height() != height) {
    width = s.width();
    height = s.height();
    report(false);
  }
  ++updates_;
  if (isAnimated) {
    {
      std::lock_guard lock(stateMutex);
      ticked = true;
      tickFrame = (facts.frameCount ? facts.frameCount() : updates_) + 1;
      // The frame after this tick's slot on the engine's frame grid: an
      // engine frame that runs late still stands for its slot, so the
      // pictures keep whole periods apart however late each one is drawn.
      const double late = static_cast<double>(slotLateUs.load(std::memory_order_relaxed)) / 1e6;
      // At 50 fps, an update at 10.003 s that runs 3 ms late gives 10.003 - 0.003 + 0.020 = 10.020
      // s.
      tickTime = loopNow() - late + 1.0 / std::max(fps.load(), 1.0);
    }
    wakeCond.notify_all();
  }
}

void GenSource::apply(const InputState& input) {
  json n = paramsOf(input);
  json old;
  std::optional<QStringList> folders = remoteFileFolders(n);
  {
    std::lock_guard lock(stateMutex);
    // Equal params cause no redraw. Otherwise params and folders change under one lock, so a
    // drawing pass gets a matching pair.
    if (n == params) return;
    old = std::move(params);
    params = n;
    remoteFolders_ = std::move(folders);
    changed = true;
  }
  // Called after the lock is released, so an override can use currentParams, which takes it again.
  paramsChanged(old, n);
  wakeCond.notify_all();
}

double GenSource::loopNow() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              startTime)
             .count() /
         1e9;
}

void GenSource::wake() {
  {
    std::lock_guard lock(stateMutex);
    changed = true;
  }
  wakeCond.notify_all();
}

json GenSource::currentParams() const {
  std::lock_guard lock(stateMutex);
  return params;
}

bool GenSource::needsFrame(const json&, std::int64_t, bool c, double) { return c; }
void GenSource::renderAudio(const json&, double) {}
bool GenSource::animated(const json&) { return true; }
void GenSource::paramsChanged(const json&, const json&) {}

std::shared_ptr<QImage> GenSource::buffer(const QSize& size) {
  // A count of 1 means the pool alone holds the image; published and held frames keep theirs
  // through `owner`. The pool stays at three: beyond that, a new image replaces a free one of
  // another size, or goes out unpooled when all are in use.
  for (const auto& b : buffers)
    if (b.use_count() == 1 && b->size() == size) return b;
  auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  if (buffers.size() <= 2) {
    buffers.push_back(image);
  } else {
    for (auto& b : buffers)
      if (b.use_count() == 1) {
        b = image;
        break;
      }
  }
  return image;
}

void GenSource::loop() {
  std::int64_t frame = 0;
  int lastWidth = -1;
  int lastHeight = -1;
  for (;;) {
    json p;
    bool c = false;
    bool k = false;
    double tt = 0;
    std::int64_t tf = 0;
    {
      std::lock_guard lock(stateMutex);
      if (quitting) return;
      // Copied so that drawing runs without the lock. The flags are cleared in the same step, so a
      // change arriving during drawing starts another pass.
      p = params;
      drawnFolders_ = remoteFolders_;
      c = changed;
      changed = false;
      k = ticked;
      ticked = false;
      tt = tickTime;
      tf = tickFrame;
    }
    double t = 0;
    if (k) {
      // Frames count from the first tick: if that was 101, tick 104 is frame 3, even when ticks
      // between were missed.
      if (firstFrame < 0) firstFrame = tf;
      frame = tf - firstFrame;
      frameIndex = frame;
      frameTime = tt;
      t = tt;
    } else {
      t = loopNow();
    }
    bool overdue = false;
    {
      std::lock_guard lock(stateMutex);
      overdue = held_ && std::chrono::steady_clock::now() >= heldUntil_;
    }
    if (overdue) publishHeld(false);
    const int w = width;
    const int h = height;
    // The initial -1 makes the first pass count as a size change, so a picture can be drawn before
    // a tick or a change.
    const bool s = w != lastWidth || h != lastHeight;
    lastWidth = w;
    lastHeight = h;
    // Runs on each pass, drawn picture or not, and gets the present time rather than the
    // picture's.
    renderAudio(p, loopNow());
    const bool a = animated(p);
    isAnimated = a;
    const bool c2 = c || s;
    if ((c2 || (k && a)) && needsFrame(p, frame, c2, t)) {
      std::shared_ptr<QImage> img = buffer(QSize(w, h));
      if (!img->isNull()) {
        // A pooled image still shows its earlier picture.
        img->fill(Qt::transparent);
        keepUntilShown = false;
        if (render(*img, p, frame, c2, t)) {
          auto out = std::make_shared<VideoFrame>();
          out->format = PixFmt::BgraPremultiplied;
          out->width = img->width();
          out->height = img->height();
          out->data[0] = img->bits();
          out->stride[0] = int(img->bytesPerLine());
          out->timeUs = static_cast<std::int64_t>(t * 1e6);
          // The planes are bare pointers into the image; this reference keeps them valid and the
          // buffer out of reuse.
          out->owner = img;
          ++drawn_;
          if (k && !c2) {
            // Drawn ahead for the next engine frame: it waits for it.
            const auto period = std::chrono::microseconds(
                static_cast<std::int64_t>(1.5e6 / std::max(fps.load(), 1.0)));
            std::lock_guard lock(stateMutex);
            held_ = std::move(out);
            heldKeep_ = keepUntilShown;
            heldUntil_ = std::chrono::steady_clock::now() + period;
          } else {
            {
              std::lock_guard lock(stateMutex);
              // An older held picture would otherwise replace this newer one at the next update.
              held_.reset();
            }
            publish(std::move(out));
            ++published_;
          }
        }
      }
    }
    std::unique_lock lock(stateMutex);
    if (quitting) return;
    // The timeout keeps audio and the animated check going without ticks, and a held picture
    // shortens it to its own deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(a ? 25 : 500);
    if (held_) deadline = std::min(deadline, heldUntil_);
    wakeCond.wait_until(lock, deadline, [this] { return quitting || changed || ticked; });
  }
}

}  // namespace brv::gen
