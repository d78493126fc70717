// The return feeds of the Telemost service: the program picture captured
// on the render thread and a bus read from a mix-minus tap, handed to the
// session's senders while the meeting is connected.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/view_kind.h"

namespace brv {
class Compositor;
}

namespace brv::telemost {

class Goloom;

// Shared by the service and the compositor's frame hook, which outlives it.
struct ReturnFeed {
  std::mutex mutex;
  bool active = false;
  ViewKind view;
  Goloom* goloom = nullptr;
  double credit = 1.0;
  std::vector<std::uint8_t> buffer;
};

// The send size for an output of width × height: 1280 × 720 at most,
// keeping the output's shape, even sides.
std::pair<int, int> returnSize(int width, int height);
// The credit after one rendered frame at `fps`: a picture is due at 1 or
// more, so at most 30 a second leave, whatever the rendering rate.
double accrueCredit(double credit, double fps);
// The frame hook: the newest capture of the return view, sent when due.
void returnHook(ReturnFeed& feed, Compositor& compositor, double fps);
// The mix-minus tap of the return sound: "mm:<keys>:<bus letter>".
std::string tapNameFor(const std::vector<std::string>& keys, const std::string& audioSource);

}  // namespace brv::telemost
