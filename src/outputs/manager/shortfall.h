// Whether an output that ended wrote the pictures it was given, and whether
// the show itself made fewer pictures than its rate.
#pragma once

#include <cstdint>
#include <string>

namespace brv::out {

// What an output that ran `ranMs` at `fps` pictures a second was handed
// and wrote.
struct PictureCount {
  std::int64_t given = 0;    // pictures the show handed it
  std::int64_t written = 0;  // of them, the pictures that went to its encoder
  double ranMs = 0;
  double fps = 0;
};

// Why the output failed: it wrote no picture, or under half of those it
// could hold (what it was given, at most what its time holds at its rate)
// once that is a second's pictures or more. Empty when it wrote enough: an
// output fed slower than its rate that wrote what it was given did not fail.
std::string pictureShortfall(const PictureCount& c);

// When the show handed the output under half the pictures its time holds at
// the show's rate `showFps` (or the output's, when lower), over a second or
// more: what the operator is told instead of a failure. Empty otherwise.
std::string showLag(const PictureCount& c, double showFps);

}  // namespace brv::out
