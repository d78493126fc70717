// The engine's receivers and senders on peer-connection tracks. A receiver
// gets a link in its track's handler chain that runs its receive feedback
// (NACK, reports with REMB, PLI) and hands it the track's RTP; a sender
// writes its RTP through the track, whose chain adds sender reports and
// answers NACKs from the packets it keeps, and hears the far end's RTCP.
// Transport-wide feedback is a connection-wide link: it sees every packet
// of the transport before the tracks do.
//
// Receivers and senders are owned by the caller; their `stop` (or a new
// attach) unhooks the link, so they may go before the track does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "meetings/media/codec_map.h"
#include "meetings/media/twcc_feedback.h"
#include "meetings/rtc/description.h"
#include "meetings/rtc/media_handler.h"

namespace brv::rtc {
class Track;
}

namespace brv::media {

class AudioReceiver;
class AudioSender;
class VideoReceiver;
class VideoSender;
struct SendExt;

inline constexpr std::string_view kTransportCcUri =
    "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
inline constexpr std::string_view kMidUri = "urn:ietf:params:rtp-hdrext:sdes:mid";

// The codec map of a negotiated media section ("h264", "vp8", "vp9",
// "opus"; retransmission types by their apt).
CodecMap codecMapOf(const rtc::Description::Media& media);

// Keeps only the payload types of `codec` (case-insensitive: "VP8", "H264",
// "opus") and the retransmission types that repair them; for H.264 only
// packetization-mode=1 types. Returns the first kept media payload type,
// or -1 when the section has none (it is then left as it was).
int keepCodec(rtc::Description::Media& media, std::string_view codec);

// Announces a video sender in the section that answers or offers it: its
// SSRC and, when the section keeps a retransmission codec, its RTX SSRC in
// an "FID" group, which is how the far end learns the retransmission
// stream and how `attachSender` knows RTX was negotiated.
void announceSender(rtc::Description::Media& media, const VideoSender& sender, const std::string& cname,
                    const std::string& msid, const std::string& trackId);

void attachReceiver(const std::shared_ptr<rtc::Track>& track, VideoReceiver& receiver, CodecMap map);
void attachReceiver(const std::shared_ptr<rtc::Track>& track, AudioReceiver& receiver, CodecMap map);
// The track's description must already carry the sender's SSRC. NACKs are
// answered on the RTX stream when the description pairs the sender's SSRC
// with an RTX SSRC ("FID" group) and has an RTX type repairing
// `payloadType`; otherwise with the original packets.
void attachSender(const std::shared_ptr<rtc::Track>& track, VideoSender& sender, int payloadType, bool h264,
                  const std::string& cname);
// As above with the header extensions given (mid, rid, layers allocation).
void attachSender(const std::shared_ptr<rtc::Track>& track, VideoSender& sender, int payloadType, bool h264,
                  const std::string& cname, const SendExt& ext);
void attachSender(const std::shared_ptr<rtc::Track>& track, AudioSender& sender, int payloadType,
                  const std::string& cname);

// Records every RTP packet of the connection carrying the transport
// sequence number extension and sends a transport-cc feedback packet at
// most every 50 ms while packets arrive.
class TwccLink final : public rtc::MediaHandler {
 public:
  TwccLink(int extensionId, std::uint32_t senderSsrc = 1);
  void incoming(rtc::message_vector& messages, const rtc::message_callback& send) override;
  void incoming(rtc::message_vector& messages, const rtc::message_callback& send, std::int64_t nowUs);
  TwccFeedback feedback;
  std::atomic<std::uint64_t> sent{0};

 private:
  const int extensionId_;
  const std::uint32_t senderSsrc_;
  std::mutex mutex_;
  std::int64_t lastBuildUs_ = 0;
  std::uint32_t mediaSsrc_ = 0;
};

}  // namespace brv::media
