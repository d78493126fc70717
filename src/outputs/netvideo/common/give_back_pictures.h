// What a network input does as it goes: its feed lets go of the pictures it
// holds, and the pooled buffers they leave are given back to the system,
// with the holes freed memory leaves in the heap, so a large picture the
// input took is not held once it is gone.
#pragma once

namespace brv {

struct FrameFeed;

void giveBackPictures(FrameFeed& feed);

}  // namespace brv
