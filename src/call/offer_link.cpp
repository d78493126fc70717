// The calling half of a call's media link: a call placed to another
// Brivane offers one H.264 picture and one Opus sound section, both ways,
// and the control channel; the called Brivane's answer completes it.
#include <QDebug>
#include <stdexcept>

#include "call/media_peer.h"
#include "call/udp_port.h"
#include "meetings/media/track_attach.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/track.h"

namespace brv::call {

namespace {

constexpr int kH264Type = 102;
constexpr int kOpusType = 111;

}  // namespace

void MediaLink::offer() {
  using D = rtc::Description::Direction;
  try {
    rtc::Description::Media video("video", "0", D::SendRecv);
    video.addH264Codec(kH264Type, std::string(media::kH264Fmtp));
    video.addSSRC(videoOut_.ssrc, "brivane", "brivane", "video");
    rtc::Description::Media sound("audio", "1", D::SendRecv);
    sound.addOpusCodec(kOpusType, std::string(media::kOpusFmtp));
    sound.addSSRC(audioOut_.ssrc, "brivane", "brivane", "audio");
    {
      std::lock_guard lock(mutex_);
      haveVideo_ = haveAudio_ = true;
      for (auto* media : {&video, &sound}) {
        std::shared_ptr<rtc::Track> track = pc_.addTrack(*media);
        attachBoth(track, media == &video, media == &video ? kH264Type : kOpusType, true);
        tracks_.push_back(std::move(track));
      }
    }
    // The caller opens the control channel; the called side hears it open.
    onChannel(pc_.createDataChannel("brvp"));
    pc_.setLocalDescription(rtc::Description::Type::Offer);
  } catch (const std::exception& e) {
    qWarning().noquote() << "Call: no offer:" << e.what();
    throw std::runtime_error("The call could not be prepared");
  }
}

void MediaLink::acceptAnswer(const std::string& answerSdp) {
  try {
    pc_.setRemoteDescription(rtc::Description(answerSdp, rtc::Description::Type::Answer));
  } catch (const std::exception& e) {
    if (udpPort_ > 0) forgetUdpPort();
    qWarning().noquote() << "Call: answer refused:" << e.what();
    throw std::runtime_error("The other Brivane's answer could not be used");
  }
}

}  // namespace brv::call
