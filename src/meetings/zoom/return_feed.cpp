/*
 * Makes the picture sent back into the meeting and counts how many go out. For each drawn frame
 * returnFrame earns credit for the time passed, captures the view at the size from fitReturn, has
 * placeNv12 build the full picture and writes it to the ring. ReturnNotes then carries the notice
 * to a detached thread and has room for one, so a newer notice replaces one not yet taken. The
 * feed's mutex covers both returnFrame and returnRate, which may be called from different threads.
 */
#include "meetings/zoom/return_feed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/compositor.h"
#include "meetings/media/send_credit.h"
#include "meetings/media/video_sender.h"

namespace brv::zoom {

namespace {

// Rounds to the nearest whole number, then down to even, as the chroma planes have half the size:
// 721.2 gives 720 and 0.3 gives 2.
int evenAtLeast2(double v) {
  int n = static_cast<int>(std::lround(v));
  n -= n % 2;
  return std::max(n, 2);
}

std::uint64_t monotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void sender(std::shared_ptr<ReturnNotes> notes) {
  for (;;) {
    zipc::PictureNotice notice;
    std::shared_ptr<zipc::Pipe> link;
    {
      std::unique_lock lock(notes->mutex);
      // The flag covers both a false wake-up and a notice left before the wait began.
      notes->wake.wait(lock, [&] { return notes->pending; });
      notice = notes->notice;
      // The link is taken out and the lock released before sending, so a slow socket does not hold
      // up returnFrame at this mutex.
      link = std::move(notes->link);
      notes->pending = false;
    }
    if (link) {
      const std::vector<std::uint8_t> body = zipc::encodeNotice(notice);
      link->send(zipc::Picture, body.data(), body.size(), nullptr, 0);
    }
  }
}

}  // namespace

// With 1280 x 720, an aspect of 4:3 gives 960 x 720 and one of 2:1 gives 1280 x 640. A difference
// within 0.01 counts as equal and fills the picture, which avoids hairline bars.
void fitReturn(int W, int H, double a, int& w, int& h) {
  const double ratio = double(W) / double(H);
  if (ratio > a + 0.01) {
    w = evenAtLeast2(a * H);
    h = H;
  } else {
    w = W;
    h = ratio < a - 0.01 ? evenAtLeast2(W / a) : H;
  }
}

void placeNv12(const std::uint8_t* nv12, int w, int h, int W, int H,
               std::vector<std::uint8_t>& out) {
  out.resize(zipc::pictureBytes(W, H));
  std::uint8_t* Y = out.data();
  std::uint8_t* U = Y + std::size_t(W) * H;
  std::uint8_t* V = U + std::size_t(W / 2) * (H / 2);
  // Luma 16 with chroma 128 is black in video range. U and V lie next to each other, so one fill
  // covers both.
  if (std::int64_t(w) * h != std::int64_t(W) * H) {
    std::memset(Y, 16, std::size_t(W) * H);
    std::memset(U, 128, std::size_t(W / 2) * (H / 2) * 2);
  }
  // Even offsets keep luma and chroma aligned: for W 1280 and w 854 the margin of 213 becomes 212,
  // and 106 in the chroma planes. The capture must not be larger than the picture.
  const int x0 = (W - w) / 2 / 2 * 2, y0 = (H - h) / 2 / 2 * 2;
  for (int r = 0; r < h; ++r)
    std::memcpy(Y + std::size_t(y0 + r) * W + x0, nv12 + std::size_t(r) * w, w);
  const std::uint8_t* chroma = nv12 + std::size_t(w) * h;
  for (int r = 0; r < h / 2; ++r) {
    const std::uint8_t* in = chroma + std::size_t(r) * w;
    std::uint8_t* u = U + std::size_t(y0 / 2 + r) * (W / 2) + x0 / 2;
    std::uint8_t* v = V + std::size_t(y0 / 2 + r) * (W / 2) + x0 / 2;
    for (int i = 0; i < w / 2; ++i) {
      u[i] = in[2 * i];
      v[i] = in[2 * i + 1];
    }
  }
}

void returnFrame(ReturnFeed& feed, Compositor& compositor, double fps) {
  std::lock_guard lock(feed.mutex);
  if (!feed.active || !feed.ring) return;
  const auto now = static_cast<std::int64_t>(monotonicUs());
  // One picture costs 1 credit; the cap of 2 keeps a long pause from being followed by a burst.
  feed.credit = std::min(feed.credit + media::returnCredit(feed.lastFrameUs, now, fps, 30.0), 2.0);
  feed.lastFrameUs = now;
  // The entry just added is newer than the limit, so the loop below stops before the deque is
  // empty.
  feed.drawnUs.push_back(now);
  while (feed.drawnUs.front() <= now - 1000000) feed.drawnUs.pop_front();
  const int W = feed.width, H = feed.height;
  const double aspect = double(std::max(compositor.outputWidth(), 1)) /
                        double(std::max(compositor.outputHeight(), 1));
  int w = W, h = H;
  fitReturn(W, H, aspect, w, h);
  if (!compositor.capture("zoom:return", feed.view, w, h, CaptureFormat::Nv12, feed.capture,
                          nullptr))
    return;
  // The margin lets fractions that add up to just under 1 count as a whole credit.
  if (feed.credit < 0.999) return;
  feed.credit -= 1;
  if (feed.capture.size() < std::size_t(w) * h * 3 / 2) return;
  placeNv12(feed.capture.data(), w, h, W, H, feed.picture);
  const std::uint8_t* Y = feed.picture.data();
  const std::uint8_t* U = Y + std::size_t(W) * H;
  const std::uint8_t* V = U + std::size_t(W / 2) * (H / 2);
  zipc::Planes planes{W, H, Y, U, V, W, W / 2, W / 2, monotonicUs()};
  std::uint32_t slot = 0;
  // The sequence number rises even when the write fails, so numbers can be skipped.
  if (!zipc::writePicture(*feed.ring, planes, ++feed.sequence, &slot)) return;
  feed.sentUs.push_back(now);
  while (feed.sentUs.front() <= now - 1000000) feed.sentUs.pop_front();
  if (!feed.link) return;
  if (!feed.notes) {
    feed.notes = std::make_shared<ReturnNotes>();
    std::thread(sender, feed.notes).detach();
  }
  {
    std::lock_guard notesLock(feed.notes->mutex);
    feed.notes->notice = {0, slot, feed.sequence};
    feed.notes->link = feed.link;
    feed.notes->pending = true;
  }
  feed.notes->wake.notify_one();
}

ReturnRate returnRate(ReturnFeed& feed) {
  std::lock_guard lock(feed.mutex);
  const auto now = static_cast<std::int64_t>(monotonicUs());
  // Trimmed here as well, because returnFrame does not trim while no frames are drawn. What
  // remains spans one second, so the count is the rate.
  for (auto* times : {&feed.drawnUs, &feed.sentUs})
    while (!times->empty() && times->front() <= now - 1000000) times->pop_front();
  ReturnRate rate;
  if (!feed.active || feed.drawnUs.empty()) return rate;
  rate.drawnFps = double(feed.drawnUs.size());
  rate.sentFps = double(feed.sentUs.size());
  // The captures it asks for are the pictures it is handed.
  rate.note = media::sendRateNote(rate.sentFps, rate.sentFps, rate.drawnFps, 30);
  return rate;
}

}  // namespace brv::zoom
