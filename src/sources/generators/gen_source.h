// The base of every input whose picture is drawn by code. It keeps a private
// copy of the input's params, runs one render thread per input, renders when
// the params or the output size change (and offers an animated generator a
// frame on every engine frame), and publishes each picture as a shared
// premultiplied BGRA frame wrapping a pooled QImage. A picture drawn for an
// engine tick is handed over at the start of the next engine frame, the
// frame it stands for, or by the render thread itself when that frame does
// not come within one and a half periods.
//
// GUI thread: construction, start, update, apply, destruction. Render
// thread: loop and the generator's needsFrame, render, renderAudio and
// animated. wake and loopNow: any thread.
#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/sources/source.h"
#include "state/json_map.h"

namespace brv::gen {

// What a generator needs of the engine: its frame counter, its frame rate
// and its clocks. The generators module binds them to the running engine;
// unbound, the counter counts update calls, the rate is 29.97 and the
// clocks are the system's.
struct EngineFacts {
  std::function<std::int64_t()> frameCount;
  std::function<double()> fps;
  std::function<double()> steadyMs;  // engine time, ms
  std::function<std::int64_t()> wallMs;  // ms since 1970
  // Runs a task on the GUI thread later.
  std::function<void(std::function<void()>)> post;
  static EngineFacts& current();
};
// Steady seconds and wall-clock milliseconds as the engine tells them.
double steadySeconds();
std::int64_t wallClockMs();

class GenSource : public Source {
 public:
  explicit GenSource(const InputState& input);
  ~GenSource() override;

  void start() override;
  void update(double nowMs, const InputState& input) override;
  void apply(const InputState& input) override;

  // Seconds since the start on the steady clock.
  double loopNow() const;
  // Asks for a render with `changed` set (state outside the params moved).
  void wake();
  // Stops and joins the render thread; every derived destructor calls it
  // first. A second call returns at once.
  void stopLoop();

  // The size rendered now.
  QSize size() const { return {width.load(), height.load()}; }
  // The params the render thread draws from (a copy).
  json currentParams() const;
  // Frames published so far.
  std::int64_t published() const { return published_.load(); }
  // Pictures the render thread has drawn so far, whether published at once
  // or held for their engine frame: unlike published(), which update() also
  // moves, only a draw moves it.
  std::int64_t drawn() const { return drawn_.load(); }
  // A ticked picture waits for its engine frame.
  bool holding() const {
    std::lock_guard lock(stateMutex);
    return held_ != nullptr;
  }

 protected:
  virtual bool needsFrame(const json& params, std::int64_t frame, bool changed, double t);
  virtual bool render(QImage& image, const json& params, std::int64_t frame, bool changed,
                      double t) = 0;
  virtual void renderAudio(const json& params, double seconds);
  virtual bool animated(const json& params);
  virtual void paramsChanged(const json& oldParams, const json& newParams);

  // A pooled buffer of that size (render thread).
  std::shared_ptr<QImage> buffer(const QSize& size);
  // Render thread: the folders the files named in the params being drawn
  // are judged in when a remote caller made the input (remoteFileFolders,
  // taken on the GUI thread with the params); nothing for the operator's.
  const std::optional<QStringList>& fileFolders() const { return drawnFolders_; }

  // Render thread only: the frame number and time of the last ticked pass.
  std::int64_t frameIndex = 0;
  double frameTime = 0;
  // Set by `render`: the picture must be seen (an AV sync flash). When the
  // frame meant for it is never drawn, it stays for the next frame too.
  bool keepUntilShown = false;

  mutable std::mutex stateMutex;
  std::atomic<double> fps{29.97};

 private:
  std::optional<QStringList> remoteFolders_;  // with `params`, under stateMutex
  std::optional<QStringList> drawnFolders_;   // render thread
  void loop();
  void report(bool clearError);
  // Publishes the picture waiting for its engine frame, if any; at the
  // start of a frame (`frameStart`) an unseen picture to keep may stay.
  void publishHeld(bool frameStart);

  std::condition_variable wakeCond;
  json params;
  bool changed = true;
  bool quitting = false;
  bool ticked = false;
  std::int64_t tickFrame = 0;
  std::int64_t firstFrame = -1;
  double tickTime = 0;
  std::thread thread;
  std::atomic<bool> isAnimated{true};
  std::atomic<std::int32_t> width{1920};
  std::atomic<std::int32_t> height{1080};
  std::vector<std::shared_ptr<QImage>> buffers;
  // A ticked picture waiting for its engine frame, and when the render
  // thread stops waiting (stateMutex).
  std::shared_ptr<const VideoFrame> held_;
  std::chrono::steady_clock::time_point heldUntil_{};
  bool heldKeep_ = false;
  // The feed's counter after the last ticked picture, and whether that
  // picture must be seen (stateMutex).
  std::int64_t lastCounter_ = 0;
  bool lastKeep_ = false;
  std::chrono::steady_clock::time_point startTime;
  std::int64_t updates_ = 0;
  std::atomic<std::int64_t> published_{0};
  std::atomic<std::int64_t> drawn_{0};
};

}  // namespace brv::gen
