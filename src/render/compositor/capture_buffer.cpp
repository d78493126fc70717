// The buffer a capture slot's frames are delivered into, by the render
// thread's read-backs and the capture workers alike.
#include <iterator>

#include "render/compositor/capture_slot.h"

namespace brv::render {

CaptureBytes& CaptureBuf::queue(std::int64_t frame) {
  while (frames.size() > 3) {
    keepSpare(std::move(frames.front().second));
    frames.pop_front();
  }
  CaptureBytes bytes;
  if (!spare.empty()) {
    bytes = std::move(spare.back());
    spare.pop_back();
  }
  // In frame order: a picture converted on the CPU's workers may arrive
  // after a later one the device read back.
  auto at = frames.end();
  while (at != frames.begin() && std::prev(at)->first > frame) --at;
  return frames.emplace(at, frame, std::move(bytes))->second;
}

void CaptureBuf::keepLast(const CaptureBytes& bytes, std::int64_t frame) {
  if (frame < lastFrame) return;
  last = bytes;
  lastFrame = frame;
}

CaptureBytes CaptureBuf::takeSpare() {
  std::lock_guard lock(mutex);
  if (spare.empty()) return {};
  CaptureBytes bytes = std::move(spare.back());
  spare.pop_back();
  return bytes;
}

void CaptureBuf::keepSpare(CaptureBytes&& bytes) {
  if (bytes.capacity() == 0 || spare.size() >= kSpareKept) return;
  spare.push_back(std::move(bytes));
}

void CaptureBuf::giveBack(CaptureBytes&& bytes) {
  CaptureBytes held = std::move(bytes);
  std::lock_guard lock(mutex);
  keepSpare(std::move(held));
}  // the lock goes first: a vector not kept is freed outside it

}  // namespace brv::render
