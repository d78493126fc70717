// The return picture: on the compositor's render thread, the chosen view is
// captured in NV12 at the size that fits the ring's picture, placed centred
// on black in I420 and published in the ring of stream 0, at most 30 times
// a second of the time that passed (every frame of a slower program); the notice goes to the
// plug-in from a sender thread, so the render thread never waits for the socket.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/view_kind.h"
#include "meetings/zoom/link/pipe.h"
#include "meetings/zoom/link/shm.h"

namespace brv {
class Compositor;
}

namespace brv::zoom {

struct ReturnNotes {
  std::mutex mutex;
  std::condition_variable wake;
  bool pending = false;
  zipc::PictureNotice notice;
  std::shared_ptr<zipc::Pipe> link;
};

struct ReturnFeed {
  std::shared_ptr<ReturnNotes> notes;
  std::mutex mutex;
  bool active = false;
  ViewKind view;
  int width = 1280, height = 720;
  std::shared_ptr<zipc::Shm> ring;
  std::shared_ptr<zipc::Pipe> link;
  double credit = 1.0;
  std::int64_t lastFrameUs = -1;  // when the last frame was drawn
  // The last second's drawn frames and pictures published (under `mutex`).
  std::deque<std::int64_t> drawnUs, sentUs;
  std::uint64_t sequence = 0;
  std::vector<std::uint8_t> capture;
  std::vector<std::uint8_t> picture;
};

// The size (even, at least 2) at which a picture of aspect `aspect` fits a
// W x H return picture without distortion.
void fitReturn(int W, int H, double aspect, int& w, int& h);
// Places an NV12 capture of w x h centred into the I420 picture of W x H
// (black around it when smaller).
void placeNv12(const std::uint8_t* nv12, int w, int h, int W, int H,
               std::vector<std::uint8_t>& i420);
// The "zoom:return" hook's body for one rendered frame.
void returnFrame(ReturnFeed& feed, Compositor& compositor, double fps);

// Pictures published and frames drawn over the last second while the feed
// is on, with why fewer than 30 went out (empty while it keeps up).
struct ReturnRate {
  double sentFps = 0, drawnFps = 0;
  std::string note;
};
ReturnRate returnRate(ReturnFeed& feed);

}  // namespace brv::zoom
