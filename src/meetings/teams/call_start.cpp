/*
 * Prepares the receiving media connection for the lobby and the control channel that runs over it.
 * startCall chooses the local address, builds an offer with one audio and two video sections,
 * converts it with toNgc and passes the result to sendJoin; an exception on the way ends in fail
 * instead. setupDataChannel takes a leg and moves its channel events through queueCall. Those
 * queued calls compare generation_ before they touch a leg, so events from before a leave or a new
 * join are dropped.
 */
#include <QDebug>
#include "state/json_reader.h"
#include <QFile>

#include "app/queued_call.h"
#include "meetings/media/direct_address.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"
#include "meetings/teams/hosts.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"
#include "meetings/teams/teams.h"

namespace brv::teams {
namespace {

const std::string kOfferOpus =
    "minptime=10;maxaveragebitrate=96000;stereo=1;sprop-stereo=1;useinbandfec=1";
const std::string kOfferH264 =
    "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=64001f";

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

}  // namespace

// Does nothing unless BRV_TEAMS_DUMP names a directory, which must already exist. A later dump
// under the same name overwrites the earlier one, and a file that cannot be opened is skipped
// silently.
void dumpFile(const char* name, const std::string& text) {
  const QByteArray dir = qgetenv("BRV_TEAMS_DUMP");
  if (dir.isEmpty()) return;
  QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(QByteArray::fromStdString(text));
}

// A section's id stands both in its own a=mid line and in the BUNDLE group, and the two must
// agree. The line end is part of the searched text, so renaming "1" leaves "a=mid:10" alone.
std::string Teams::renameMid(std::string text, const std::string& from, const std::string& to) {
  replaceAll(text, "a=mid:" + from + "\r\n", "a=mid:" + to + "\r\n");
  for (const std::string& line : splitLines(text)) {
    if (line.rfind("a=group:BUNDLE", 0) != 0) continue;
    std::string renamed;
    size_t start = 0;
    // Compares whole words between spaces, again so that "1" does not match inside "10". With
    // `from` "data" and `to` "3", "a=group:BUNDLE 0 1 data" becomes "a=group:BUNDLE 0 1 3".
    while (true) {
      const size_t space = line.find(' ', start);
      std::string part =
          line.substr(start, space == std::string::npos ? std::string::npos : space - start);
      if (part == from) part = to;
      renamed += (start == 0 ? "" : " ") + part;
      if (space == std::string::npos) break;
      start = space + 1;
    }
    replaceAll(text, line + "\r\n", renamed + "\r\n");
    break;
  }
  return text;
}

std::shared_ptr<rtc::PeerConnection> Teams::makePc() {
  rtc::Configuration config;
  if (!bindAddress_.empty()) config.bindAddress = bindAddress_;
  config.refusedAddress = refusedAddress_;
  // Without this, adding a data channel could start negotiation by itself. The offer is to be made
  // by the explicit setLocalDescription call, once the tracks and the channel are all in place.
  config.disableAutoNegotiation = true;
  return std::make_shared<rtc::PeerConnection>(config);
}

void Teams::startCall() {
  // "system" leaves the choice of address to the system even when directMedia is set. Another
  // non-empty value is used as it stands, and only an unset variable lets directMedia look for an
  // address.
  bindAddress_ = qEnvironmentVariable("BRV_TEAMS_BIND").toStdString();
  if (bindAddress_ == "system") {
    bindAddress_.clear();
  } else if (bindAddress_.empty() && directMedia) {
    bindAddress_ = media::directAddress(hostPart(hosts().probe));
    if (!bindAddress_.empty())
      qInfo().noquote() << "Teams: the default route is a VPN tunnel — media goes directly from"
                        << QString::fromStdString(bindAddress_);
  }
  std::string blob;
  try {
    lobbyLeg_.pc = makePc();
    lobbyLeg_.demux = std::make_shared<Demux>(this);
    lobbyLeg_.pc->setMediaHandler(lobbyLeg_.demux);
    // The ids "0", "1" and "2" given to the sections here are the keys of the map passed to toNgc
    // below, so both places must change together.
    rtc::Description::Media audio("audio", "0", rtc::Description::Direction::RecvOnly);
    audio.addOpusCodec(111, kOfferOpus);
    lobbyLeg_.tracks.push_back(lobbyLeg_.pc->addTrack(audio));
    for (const char* mid : {"1", "2"}) {
      rtc::Description::Media video("video", mid, rtc::Description::Direction::RecvOnly);
      video.addH264Codec(102, kOfferH264);
      // Payload type 103 carries retransmissions of 102 and needs the same 90000 Hz video clock.
      video.addRtxCodec(103, 102, 90000);
      lobbyLeg_.tracks.push_back(lobbyLeg_.pc->addTrack(video));
    }
    // Index 0 is the audio track, so index 1 is the video section with id "1". The watchdog relies
    // on the same order.
    if (lobbyLeg_.tracks.size() >= 2) {
      lobbyLeg_.tracks[1]->setMediaHandler(lobbyLeg_.demux->pump);
      lobbyLeg_.demux->setTrack(lobbyLeg_.tracks[1], true);
    }
    lobbyLeg_.controlSourceId = -2;
    // The channel has to exist before the local description is made, otherwise the offer has no
    // data section.
    setupDataChannel(lobbyLeg_);
    lobbyLeg_.pc->setLocalDescription(rtc::Description::Type::Offer);
    const auto local = lobbyLeg_.pc->localDescription();
    // Thrown so that a missing description takes the same way out as a library error: fail, and no
    // join is sent.
    if (!local) throw std::runtime_error("no local description");
    const std::string sdp = local->generateSdp();
    blob = toNgc(sdp,
                 {{"0", "main-audio"},
                  {"1", "main-video"},
                  {"2", "applicationsharing-video"},
                  {"data", "data"}},
                 {"1", "2"}, {});
    // Done after toNgc, whose map still knows the section as "data". The sections then count from
    // 0 to 3, while offer.sdp keeps the ids from before the renaming.
    blob = renameMid(blob, "data", "3");
    dumpFile("offer.ngc", blob);
    dumpFile("offer.sdp", sdp);
  } catch (const std::exception& e) {
    fail(std::string("The media connection could not be prepared: ") + e.what());
    return;
  }
  sendJoin(blob);
}

// A new channel starts its own numbering at 0 and is not ready until the other side acknowledges
// it, so both values are reset together with leg.dc.
void Teams::setupDataChannel(Leg& leg) {
  leg.dc = leg.pc->createDataChannel("main-channel");
  leg.controlReady = false;
  leg.controlSeq = 0;
  QPointer<Teams> self(this);
  // The handlers keep this flag rather than a reference to the leg, and look the member up again
  // when the queued call runs.
  const bool meeting = &leg == &meetingLeg_;
  // Weak, because a shared pointer held by the channel's own handler would keep the channel alive
  // forever. It also lets the handler see that leg.dc has been replaced since.
  std::weak_ptr<rtc::DataChannel> channel = leg.dc;
  leg.dc->onOpen([self, this, meeting, channel] {
    // Read when the event fires and compared when the queued call runs, so a leave in between
    // cancels the call.
    const std::uint64_t gen = generation_;
    queueCall(
        this, [self, this, gen, meeting, channel] {
          if (!self || generation_ != gen) return;
          Leg& leg = meeting ? meetingLeg_ : lobbyLeg_;
          if (!leg.dc || leg.dc != channel.lock()) return;
          qInfo().noquote() << (meeting ? "Teams: control channel open"
                                        : "Teams: control channel open (lobby)");
          // Opens the control conversation; the answer is a message of type "ack", awaited in the
          // message handler below.
          sendMcp(
              leg,
              json::array({{{"type", "syn"},
                            {"client_capabilities", json::array({"dsh", "bwe", "sr", "ssbwe"})}}}));
        });
  });
  // Control frames arrive as binary messages; text messages are dropped by the empty second
  // handler.
  leg.dc->onMessage(
      [self, this, meeting](rtc::binary data) {
        std::string payload;
        if (!readControlFrame(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                              payload))
          return;
        json messages = brv::readJson(payload);
        // One frame carries an array of messages. Anything else is ignored as a whole, while an
        // element that is no object is skipped alone.
        if (!messages.is_array()) return;
        const std::uint64_t gen = generation_;
        queueCall(this, [self, this, gen, meeting, messages] {
          if (!self || generation_ != gen) return;
          for (const json& m : messages) {
            if (!m.is_object()) continue;
            // Only the meeting leg drives roster and picture state through onMcp. On the lobby leg
            // an acknowledgement is just logged.
            if (meeting)
              onMcp(m);
            else if (textOf(m, "type") == "ack")
              qInfo().noquote() << "Teams: control plane ready (lobby)";
          }
        });
      },
      [](std::string) {});
}

}  // namespace brv::teams
