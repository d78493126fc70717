// The return feeds of the Telemost service: the program picture captured
// on the render thread and a bus read from a mix-minus tap, handed to the
// session's senders while the meeting is connected.
#pragma once

namespace brv::telemost {

class ReturnFeed {
 public:
  ReturnFeed() = default;
};

}  // namespace brv::telemost
