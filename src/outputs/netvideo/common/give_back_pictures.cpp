/*
 * Empties the feed under its lock, then releases free pool buffers and freed memory, after the
 * feed's references are gone.
 */
#include "outputs/netvideo/common/give_back_pictures.h"

#include <mutex>

#include "app/give_back_memory.h"
#include "engine/sources/frame_feed.h"
#include "sources/base/frame_pool.h"

namespace brv {

void giveBackPictures(FrameFeed& feed) {
  {
    std::lock_guard lock(feed.mutex);
    feed.latest.reset();
    feed.queue.clear();
  }
  FramePool::shared().releaseFree();
  giveBackFreedMemory();
}

}  // namespace brv
