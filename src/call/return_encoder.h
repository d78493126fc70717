// How a call encodes its return picture: a key frame every ten seconds at
// most, libx264 "superfast" above 1280 × 720 and "veryfast" up to it, every
// forced key frame an IDR (the peer asks for one after a loss), bit-rate
// steps that follow the peer's loss reports, and a new bit rate taken in
// place by libx264.
#pragma once

#include <vector>

#include "call/peer_link.h"
#include "meetings/media/video_sender.h"

namespace brv::call {

// The H.264 encoders tried for a return picture of width × height, in order.
std::vector<media::H264Candidate> returnH264Candidates(int width, int height);
// The return sender's whole plan.
media::SenderPlan returnSenderPlan();
// Hands a return picture to its sender: the buffers change hands, the
// pixels are not copied, and the frame gets the sender's spare buffer back.
void pushReturnFrame(ReturnFrame& frame, media::VideoSender& sender);

}  // namespace brv::call
