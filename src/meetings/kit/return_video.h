// The picture a meeting client sends back: a frame hook on the compositor's
// render thread captures the chosen view as NV12, fitted into 1280 x 720 at
// the production's aspect, and hands at most 30 pictures a second of the
// time that passed (a burst of two at most) to the client's sender: every
// drawn frame while the program draws at that rate or slower. The GUI thread points the feed at
// a view and a sink, or switches it off; the hook never uses a sink after
// it was taken away. A multiview view holds one count on the engine's
// multiview counter while it is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "meetings/media/send_credit.h"
#include "meetings/media/video_sender.h"

namespace brv {
class Compositor;
class Engine;
}  // namespace brv

namespace brv::meet {

struct ReturnSize {
  int width = 1280;
  int height = 720;
};
// The return picture's size for a production of `width` x `height`.
ReturnSize returnSize(int width, int height);

// Converts a limited-range NV12 picture from BT.709 to BT.601 in place:
// VP8 carries no colour matrix and every decoder reads it as BT.601.
void bt709ToBt601(std::uint8_t* nv12, int width, int height);

class ReturnVideo {
 public:
  using Sink = std::function<void(media::SendPicture& picture)>;
  using OutputSize = std::function<ReturnSize()>;  // the production's size

  ReturnVideo(std::string captureId, OutputSize outputSize);

  // Adds the frame hook to the engine's compositor (once; the hook keeps
  // the feed alive) and takes the engine's multiview counter.
  static std::shared_ptr<ReturnVideo> install(Engine& engine, std::string captureId);

  // GUI thread, also when the production's size changed. An empty sink
  // switches the feed off.
  void setTarget(const ViewKind& view, Sink sink);
  void stop() { setTarget(ViewKind{}, {}); }
  bool active() const;

  // Render thread: one drawn frame at the engine's `fps`, drawn at `nowUs`
  // (the media clock's microseconds).
  void onFrame(Compositor& compositor, double fps);
  void onFrame(Compositor& compositor, double fps, std::int64_t nowUs);

  // The sender's codec reads pictures as BT.601 (the captures are BT.709).
  bool bt601 = false;
  // How the feed holds the multiview: +1 when it starts, -1 when it ends.
  std::function<void(int change)> holdMultiview;

 private:
  const std::string captureId_;
  const OutputSize outputSize_;
  mutable std::mutex mutex_;
  bool active_ = false;
  ViewKind view_;
  ReturnSize size_;  // read from the settings on the GUI thread
  Sink sink_;
  double budget_ = 1.0;
  std::int64_t lastFrameUs_ = -1;  // when the last frame was drawn
  media::DrawnRate drawn_;
  bool multiviewHeld_ = false;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace brv::meet
