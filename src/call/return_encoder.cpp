#include "call/return_encoder.h"

namespace brv::call {

std::vector<media::H264Candidate> returnH264Candidates(int width, int height) {
  // Debian's FFmpeg offers no hardware H.264 encoder worth trying first for
  // a low-latency return; libx264 leads and OpenH264 stands in without it.
  const bool large = static_cast<long long>(width) * height > 1280LL * 720;
  return {
      {"libx264",
       false,
       {{"preset", large ? "superfast" : "veryfast"},
        {"tune", "zerolatency"},
        {"profile", "baseline"},
        {"forced-idr", "1"}}},
      {"libopenh264", false, {{"profile", "constrained_baseline"}}},
  };
}

media::SenderPlan returnSenderPlan() {
  media::SenderPlan plan;
  plan.encoder.gopSeconds = 10;
  plan.encoder.minKeySeconds = 1;
  plan.encoder.h264 = returnH264Candidates;
  plan.encoder.nv12WhenListed = true;
  plan.encoder.x264RateInPlace = true;
  plan.encoder.noH264 = "no H.264 encoder in this FFmpeg build";
  // About 11 % lost or more: four fifths, never below a sixth of the
  // configured rate nor 150 kbit/s; about 3 % holds the rise back.
  plan.loss.cutFraction = 29;
  plan.loss.holdFraction = 8;
  plan.loss.cutNum = 4;
  plan.loss.cutDen = 5;
  plan.loss.floorDiv = 6;
  plan.loss.floorKbps = 150;
  plan.keyGapUs = 250000;
  plan.logPrefix = "Brivane Call: return video encoder:";
  return plan;
}

void pushReturnFrame(ReturnFrame& frame, media::VideoSender& sender) {
  media::SendPicture picture;
  picture.data.swap(frame.pixels);
  picture.width = frame.width;
  picture.height = frame.height;
  picture.timeUs = frame.timeUs;
  picture.programFps = frame.programFps;
  sender.push(picture);
  frame.pixels.swap(picture.data);
}

}  // namespace brv::call
