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

// What one destination of an output took: how long it ran and how much of
// that it took nothing (no connection, or a write held for seconds), whether
// it was ever open and why it last refused.
struct Delivery {
  double ranMs = 0;
  double undeliveredMs = 0;
  bool network = true;    // a stream's destination, else a file
  bool reached = true;    // its destination was open at some time
  std::string refusal{};  // why its destination last could not be opened
  bool listens = false;   // it waits for callers
};

// The destination as judged over the whole of its output's running time
// `outputRanMs`, the span the output's end line gives: the time before the
// destination was first tried (the encoder starting) took nothing either.
// A destination that ran longer by its own clock keeps its own figures.
Delivery overOutputRun(Delivery d, double outputRanMs);

// Why the output failed by what it delivered. One whose destination refused
// it every time and never took anything failed however short it ran, with
// the refusal as its reason: "it reached no one: Unable to open ...:
// Connection refused". One that took something failed when its destination
// took nothing for more than half of its running time, and for 10 s or
// more, so that a short blip (a reconnect of a few seconds) does not fail a
// stream: "it reached no one for 00:03:42 of its 00:05:38" for a stream,
// "its file did not grow for ..." for a file. Empty otherwise.
std::string deliveryShortfall(const Delivery& d);

// Whether the reason deliveryShortfall gave is the refusal of a destination
// that was never reached, which tells more than anything else an output
// that ran without one can say.
bool neverReached(const Delivery& d);

// What a listener that no caller ever reached says at its end instead of a
// failure (it waited, as it was asked to): "no caller reached it in
// 00:00:06". Empty for any other destination.
std::string noCaller(const Delivery& d);

}  // namespace brv::out
