/*
 * Connects tracks to the engine's audio and video senders and receivers, and chooses payload types
 * in session descriptions. Closures hold the track weakly, and the handlers in a track's chain
 * reach a receiver or the video sender through a Gate, which the object's reset callback closes.
 * For a receiver the order is attach, fill the gate, then chain the handler, so the first message
 * finds everything in place. TwccLink stands apart: it watches whole batches of messages and
 * answers with transport feedback at a limited pace.
 */
#include "meetings/media/track_attach.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/recv_feedback.h"
#include "meetings/media/rtp.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "meetings/rtc/byte_handler.h"
#include "meetings/rtc/packetizer.h"
#include "meetings/rtc/rtcp_handlers.h"
#include "meetings/rtc/track.h"

namespace brv::media {
namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The payload type that an RTX format repairs, or -1 without a readable one. The number ends at
// the first non-digit, so "apt=96;rtx-time=3000" gives 96.
int aptOf(const rtc::Description::RtpMap& map) {
  for (const auto& f : map.fmtps) {
    const auto at = f.find("apt=");
    if (at == std::string::npos) continue;
    try {
      return std::stoi(f.substr(at + 4));
    } catch (...) {
      return -1;
    }
  }
  return -1;
}

bool modeOne(const rtc::Description::RtpMap& map) {
  for (const auto& f : map.fmtps)
    if (f.find("packetization-mode=1") != std::string::npos) return true;
  return false;
}

// What a link of a track's chain reaches; emptied when the engine object
// lets go, so a late packet on a transport thread finds nothing.
template <typename T>
struct Gate {
  std::mutex mutex;
  T* target = nullptr;
  std::shared_ptr<RecvFeedback> feedback;
  // Waits for a message in progress, because the receive link holds the same mutex while it
  // delivers. For that reason it must not be called from within a delivery on the same thread.
  void close() {
    std::lock_guard lock(mutex);
    target = nullptr;
    feedback.reset();
  }
};

RtcpSend rtcpSender(const rtc::ByteHandler::Send& send) {
  // The flag marks the packet as a control message.
  return [send](const std::vector<std::uint8_t>& p) { send(p, true); };
}

// The receive link: feedback over every message, RTP on to `deliver`.
template <typename T, typename Deliver>
std::shared_ptr<rtc::ByteHandler> receiveLink(const std::shared_ptr<Gate<T>>& gate, Deliver deliver) {
  return std::make_shared<rtc::ByteHandler>(
      [gate, deliver](const std::uint8_t* data, std::size_t size, bool control, const rtc::ByteHandler::Send& send) {
        // Held through feedback and delivery, so the target cannot be detached halfway through a
        // message.
        std::lock_guard lock(gate->mutex);
        if (!gate->target) return true;
        // Feedback comes before delivery, so a NACK does not wait for the decoder.
        if (gate->feedback) {
          const Message m{data, size, control};
          gate->feedback->incoming(&m, 1, rtcpSender(send));
        }
        if (control) return true;
        deliver(*gate->target, data, size);
        return false;
      },
      [gate](const rtc::ByteHandler::Send& send) {
        std::lock_guard lock(gate->mutex);
        // False once the gate is closed or while the feedback knows no SSRC.
        return gate->feedback && gate->feedback->requestKeyframe(rtcpSender(send));
      },
      [gate](unsigned bitrate, const rtc::ByteHandler::Send&) {
        std::lock_guard lock(gate->mutex);
        return gate->feedback && gate->feedback->requestBitrate(bitrate);
      });
}

std::function<bool()> openCheck(const std::weak_ptr<rtc::Track>& weak) {
  // The track is looked up on each call, so the check does not keep it alive and reports a
  // vanished track as closed.
  return [weak] {
    auto t = weak.lock();
    return t && t->isOpen();
  };
}

SendTrack sendTrack(const std::weak_ptr<rtc::Track>& weak, std::function<void()> reset) {
  return {openCheck(weak),
          [weak](const std::vector<std::uint8_t>& rtp) {
            // Packets for a track that no longer exists are dropped silently.
            if (auto t = weak.lock()) t->send(reinterpret_cast<const std::byte*>(rtp.data()), rtp.size());
          },
          std::move(reset)};
}

// Sender reports and the NACK answers of a sent stream.
std::shared_ptr<rtc::RtcpNackResponder> chainSendReports(rtc::Track& track, std::uint32_t ssrc, int payloadType,
                                                         std::uint32_t clockRate, const std::string& cname,
                                                         bool nack) {
  auto config = std::make_shared<rtc::RtpPacketizationConfig>(ssrc, cname, static_cast<std::uint8_t>(payloadType),
                                                              clockRate);
  track.chainMediaHandler(std::make_shared<rtc::RtcpSrReporter>(config));
  // A caller that passes false gets a null pointer and must not use the result.
  if (!nack) return nullptr;
  auto responder = std::make_shared<rtc::RtcpNackResponder>(2048);
  track.chainMediaHandler(responder);
  return responder;
}

// The RTX SSRC paired with `ssrc` by an "FID" group, 0 when none.
std::uint32_t fidPartner(const rtc::Description::Media& media, std::uint32_t ssrc) {
  for (const auto& group : media.ssrcGroups()) {
    std::istringstream in(group);
    std::string semantics;
    unsigned long long primary = 0, repair = 0;
    // "FID 1111 2222" gives 2222 for SSRC 1111. A repair number that does not fit 32 bits is
    // refused.
    if (in >> semantics >> primary >> repair && semantics == "FID" && primary == ssrc && repair <= 0xFFFFFFFFull)
      return static_cast<std::uint32_t>(repair);
  }
  return 0;
}

bool hasRtxCodec(const rtc::Description::Media& media) {
  for (int pt : media.payloadTypes()) {
    const auto* r = media.rtpMap(pt);
    // An RTX format counts only if the payload type it repairs is in the same description.
    if (r && lower(r->format) == "rtx" && media.hasPayloadType(aptOf(*r))) return true;
  }
  return false;
}

}  // namespace

CodecMap codecMapOf(const rtc::Description::Media& media) {
  CodecMap map;
  for (int pt : media.payloadTypes()) {
    const auto* r = media.rtpMap(pt);
    if (!r) continue;
    const std::string f = lower(r->format);
    if (f == "h264" || f == "vp8" || f == "vp9" || f == "opus") map.codecs[pt] = f;
  }
  // A second pass, because an RTX format may be listed before the codec it repairs. VP8 at 96 and
  // RTX at 97 with apt=96 end up as codecs[96] = "vp8" and rtx[97] = 96.
  for (int pt : media.payloadTypes()) {
    const auto* r = media.rtpMap(pt);
    if (r && lower(r->format) == "rtx") {
      const int apt = aptOf(*r);
      if (map.codecs.count(apt)) map.rtx[pt] = apt;
    }
  }
  return map;
}

// Reduces the description to one codec and its RTX formats, and returns the first matching payload
// type in listed order. Without a match it returns -1 and leaves the description as it was.
int keepCodec(rtc::Description::Media& media, std::string_view codec) {
  const std::string want = lower(std::string(codec));
  std::set<int> kept;
  int first = -1;
  for (int pt : media.payloadTypes()) {
    const auto* r = media.rtpMap(pt);
    // H.264 formats count only with packetization-mode=1.
    if (!r || lower(r->format) != want || (want == "h264" && !modeOne(*r))) continue;
    kept.insert(pt);
    if (first < 0) first = pt;
  }
  if (first < 0) return -1;
  // RTX formats stay only if they repair a format that was kept.
  for (int pt : media.payloadTypes()) {
    const auto* r = media.rtpMap(pt);
    if (r && lower(r->format) == "rtx" && kept.count(aptOf(*r))) kept.insert(pt);
  }
  for (int pt : media.payloadTypes())
    if (!kept.count(pt)) media.removeRtpMap(pt);
  return first;
}

void announceSender(rtc::Description::Media& media, const VideoSender& sender, const std::string& cname,
                    const std::string& msid, const std::string& trackId) {
  media.addSSRC(sender.ssrc, cname, msid, trackId);
  // Without a usable RTX format, only the primary SSRC is announced.
  if (!hasRtxCodec(media)) return;
  media.addSSRC(sender.rtxSsrc, cname, msid, trackId);
  const std::string group = "FID " + std::to_string(sender.ssrc) + " " + std::to_string(sender.rtxSsrc);
  const auto& groups = media.ssrcGroups();
  // The same group is not added twice when a description is announced again.
  if (std::find(groups.begin(), groups.end(), group) == groups.end()) media.addSsrcGroup(group);
}

void attachReceiver(const std::shared_ptr<rtc::Track>& track, VideoReceiver& receiver, CodecMap map) {
  auto gate = std::make_shared<Gate<VideoReceiver>>();
  const std::weak_ptr<rtc::Track> weak = track;
  VideoReceiver::TrackLink link;
  link.isOpen = openCheck(weak);
  link.requestKeyframe = [weak] {
    auto t = weak.lock();
    return t && t->requestKeyframe();
  };
  link.requestBitrate = [weak](unsigned bps) {
    if (auto t = weak.lock()) t->requestBitrate(bps);
  };
  // The gate stores a plain pointer to the receiver, so this callback has to run before the
  // receiver is destroyed.
  link.resetCallbacks = [gate] { gate->close(); };
  // attachTrack() supplies the feedback object that the gate shares, so it has to come before the
  // gate is filled.
  auto feedback = receiver.attachTrack(std::move(link), std::move(map));
  {
    std::lock_guard lock(gate->mutex);
    gate->target = &receiver;
    gate->feedback = std::move(feedback);
  }
  // Chained last: a message arriving earlier would find an empty gate and not be delivered.
  track->chainMediaHandler(receiveLink(gate, [](VideoReceiver& r, const std::uint8_t* d, std::size_t n) {
    r.trackMessage(d, n);
  }));
}

void attachReceiver(const std::shared_ptr<rtc::Track>& track, AudioReceiver& receiver, CodecMap map) {
  auto gate = std::make_shared<Gate<AudioReceiver>>();
  AudioReceiver::TrackLink link;
  // The audio link sets only the reset callback; the other members keep their defaults.
  link.resetCallbacks = [gate] { gate->close(); };
  auto feedback = receiver.attachTrack(std::move(link), std::move(map));
  {
    std::lock_guard lock(gate->mutex);
    gate->target = &receiver;
    gate->feedback = std::move(feedback);
  }
  track->chainMediaHandler(receiveLink(gate, [](AudioReceiver& r, const std::uint8_t* d, std::size_t n) {
    r.decode(d, n);
  }));
}

void attachSender(const std::shared_ptr<rtc::Track>& track, VideoSender& sender, int payloadType, bool h264,
                  const std::string& cname) {
  SendExt ext;
  const auto media = track->description();
  // IDs 1 to 14 are those a one-byte header extension can carry. With any other ID, the MID stays
  // out of the packets.
  if (const int id = media.extMapId(kMidUri); id > 0 && id < 15) {
    ext.mid = media.mid();
    ext.midId = id;
  }
  attachSender(track, sender, payloadType, h264, cname, ext);
}

void attachSender(const std::shared_ptr<rtc::Track>& track, VideoSender& sender, int payloadType, bool h264,
                  const std::string& cname, const SendExt& ext) {
  auto gate = std::make_shared<Gate<VideoSender>>();
  {
    std::lock_guard lock(gate->mutex);
    gate->target = &sender;
  }
  // Video RTP runs on a 90 kHz clock. Passing true for NACK guarantees the responder that is used
  // below.
  auto responder = chainSendReports(*track, sender.ssrc, payloadType, 90000, cname, true);
  const auto media = track->description();
  // RTX needs both an FID group, in the form announceSender() writes, and an RTX format for this
  // payload type. If either is absent, the responder stays without RTX.
  if (const std::uint32_t rtxSsrc = fidPartner(media, sender.ssrc); rtxSsrc != 0) {
    std::map<std::uint8_t, std::uint8_t> rtxTypes;
    for (int pt : media.payloadTypes()) {
      const auto* r = media.rtpMap(pt);
      // Payload type 96 with RTX at 97 gives the entry 96 to 97; if several formats match, the
      // last one wins.
      if (r && lower(r->format) == "rtx" && aptOf(*r) == payloadType)
        rtxTypes[static_cast<std::uint8_t>(payloadType)] = static_cast<std::uint8_t>(pt);
    }
    if (!rtxTypes.empty()) responder->setRtx(rtxSsrc, std::move(rtxTypes), static_cast<std::uint16_t>(random32()));
  }
  track->chainMediaHandler(std::make_shared<rtc::ByteHandler>(
      [gate](const std::uint8_t* data, std::size_t size, bool control, const rtc::ByteHandler::Send&) {
        // Only control messages concern the sender, so media passes without taking the lock.
        if (!control) return true;
        std::lock_guard lock(gate->mutex);
        if (gate->target) gate->target->rtcpIn(data, size);
        return true;
      }));
  // The sender gets its track only after the report, NACK and RTCP handlers are chained.
  sender.attach(sendTrack(track, [gate] { gate->close(); }), payloadType, h264, ext);
}

void attachSender(const std::shared_ptr<rtc::Track>& track, AudioSender& sender, int payloadType,
                  const std::string& cname) {
  // Opus uses a 48 kHz RTP clock. No NACK responder is made, so the null result is ignored.
  chainSendReports(*track, sender.ssrc, payloadType, 48000, cname, false);
  // No handler in the chain points at the audio sender, so there is no gate to close and no reset
  // callback.
  sender.attach(sendTrack(track, nullptr), payloadType);
}

TwccLink::TwccLink(int extensionId, std::uint32_t senderSsrc) : extensionId_(extensionId), senderSsrc_(senderSsrc) {}

void TwccLink::incoming(rtc::message_vector& messages, const rtc::message_callback& send) {
  incoming(messages, send, nowUs());
}

// All packets of a batch are recorded with the same arrival time, and the SSRC of the last valid
// one is named in the feedback.
void TwccLink::incoming(rtc::message_vector& messages, const rtc::message_callback& send, std::int64_t now) {
  bool any = false;
  for (const auto& m : messages) {
    if (!m || m->type != rtc::Message::Binary) continue;
    const auto* d = reinterpret_cast<const std::uint8_t*>(m->data());
    const auto rtp = parseRtp(d, m->size());
    if (!rtp) continue;
    feedback.packet(d, m->size(), extensionId_, now);
    // Covers only the SSRC; the packet was recorded before the lock was taken.
    std::lock_guard lock(mutex_);
    mediaSsrc_ = rtp->ssrc;
    any = true;
  }
  // A batch without valid RTP does not trigger feedback, even when 50 ms have passed.
  if (!any) return;
  std::uint32_t mediaSsrc = 0;
  {
    std::lock_guard lock(mutex_);
    if (now - lastBuildUs_ < 50'000) return;
    // Set before building, so an attempt that yields nothing also starts a new 50 ms wait.
    lastBuildUs_ = now;
    mediaSsrc = mediaSsrc_;
  }
  std::vector<std::uint8_t> out;
  if (!feedback.build(out, senderSsrc_, mediaSsrc)) return;
  // Counts only feedback that was actually built.
  ++sent;
  send(rtc::make_message(reinterpret_cast<const std::byte*>(out.data()), out.size(), rtc::Message::Control));
}

}  // namespace brv::media
