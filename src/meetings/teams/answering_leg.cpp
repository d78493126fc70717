/*
 * Answers the service's media offer with a peer connection of its own and tears connections down
 * again. startAnsweringLeg() checks and parses the offer, replaces receivers and senders, has the
 * library make an answer, converts it with toNgc() and hands it to sendAnswer(). Connection
 * changes come back through a queue to onMediaState(), which sets the call's state or fails it.
 * mediaMutex_ covers changes to the video slots and the audio receiver, sendMutex_ changes to the
 * senders; code that holds both takes the media one first.
 */
#include <QDebug>
#include <QHostAddress>
#include <charconv>
#include <cstdlib>

#include "app/queued_call.h"
#include "meetings/media/audio_mixer.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/direct_address.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/track.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"
#include "meetings/teams/teams.h"

namespace brv::teams {

void dumpFile(const char* name, const std::string& text);

namespace {

// Far more sections than any meeting offers: a bigger offer is refused.
constexpr size_t kMaxSections = 64;

// Splits the selected payload types in two: real codecs by name, and retransmission types by the
// payload type they repair. An rtx type 99 whose apt is 98 becomes rtx[99] = 98 and stays out of
// codecs.
media::CodecMap codecMapOf(const SdpMedia& section) {
  media::CodecMap map;
  for (const std::int32_t pt : selectPayloadTypes(section)) {
    const std::string name = codecName(section, pt);
    if (name == "rtx")
      map.rtx[pt] = aptOf(section, pt);
    else
      map.codecs[pt] = name;
  }
  return map;
}

// from_chars must consume the entire string: "12a" stops at the 'a', "-1" does not parse as
// unsigned, and a value too large for the type sets an error. All of these, and an empty string,
// give false.
bool wholeNumber(const std::string& s) {
  unsigned long long v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The candidates the library is given must be well formed: numeric
// component, priority and port, an IPv4 address.
bool wellFormed(const std::string& candidate) {
  // Splits on single spaces, so a doubled space yields an empty field and shifts the rest.
  // Counting from 0, field 3 is the priority, 4 the address, 5 the port, 6 the word "typ" and 7
  // the type, hence the minimum of eight.
  std::vector<std::string> f;
  size_t start = 0;
  while (true) {
    const size_t space = candidate.find(' ', start);
    f.push_back(candidate.substr(start, space - start));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  if (f.size() < 8 || !wholeNumber(f[3]) || !wholeNumber(f[5]) || f[6] != "typ") return false;
  const QHostAddress address(QString::fromStdString(f[4]));
  // wholeNumber() has already refused signs and trailing text, so only the range is left to check:
  // 0 and 70000 fail, 65535 passes.
  const unsigned long port = std::strtoul(f[5].c_str(), nullptr, 10);
  return address.protocol() == QAbstractSocket::IPv4Protocol && port > 0 && port <= 65535;
}

}  // namespace

// Returns an empty string when the sections are acceptable, otherwise a phrase that callers append
// to their error. 64 sections pass and 65 do not. Candidates that cleanCandidate() reduces to
// nothing are not judged, and a quoted candidate is cut to 80 characters to keep the message
// short.
std::string offerProblem(const std::vector<SdpMedia>& sections) {
  if (sections.size() > kMaxSections)
    return "it has " + std::to_string(sections.size()) + " media sections";
  for (const SdpMedia& s : sections)
    for (const std::string& c : s.candidates)
      if (const std::string kept = cleanCandidate(c); !kept.empty() && !wellFormed(kept))
        return "a malformed candidate (" + kept.substr(0, 80) + ")";
  return {};
}

void Teams::startAnsweringLeg(const std::string& offer, const QString& answerUrl,
                              const std::string& mediaLegId) {
  // The previous meeting leg goes before the offer is examined, so a refused offer leaves no
  // meeting leg behind.
  closeLeg(meetingLeg_);
  const std::vector<SdpMedia> sections = parseSdpMedia(offer);
  if (const std::string problem = offerProblem(sections); !problem.empty()) {
    fail("Teams' media offer was not accepted: " + problem);
    return;
  }
  // Section labels by mid, collected from the offer because toNgc() needs them for the answer.
  std::map<std::string, std::string> labels;
  std::string remoteAddress;
  int twccId = 0;
  std::int32_t dataSourceId = -2;
  std::uint32_t audioSsrc = 0;
  media::CodecMap audioCodecs, videoCodecs;
  std::vector<VideoSlot> slots;
  for (const SdpMedia& s : sections) {
    labels[s.mid] = s.label;
    if (remoteAddress.empty())
      for (const std::string& c : s.candidates)
        if (const std::string kept = cleanCandidate(c); !kept.empty()) {
          // Only the first candidate that survives cleaning, over all sections, supplies the
          // remote address. Field 4 is an IPv4 address here, since offerProblem() has passed the
          // offer.
          std::vector<std::string> parts;
          size_t start = 0;
          while (true) {
            const size_t space = kept.find(' ', start);
            parts.push_back(kept.substr(start, space - start));
            if (space == std::string::npos) break;
            start = space + 1;
          }
          if (parts.size() > 4) remoteAddress = parts[4];
          break;
        }
    if (s.kind == "audio") {
      audioSsrc = s.ssrc;
      audioCodecs = codecMapOf(s);
    } else if (s.kind == "video") {
      VideoSlot slot;
      slot.mid = s.mid;
      slot.msid = s.sourceStreamId;
      slot.share = s.label == "applicationsharing-video";
      slot.ssrc = s.ssrc;
      slot.rtxSsrc = s.rtxSsrc;
      // The first video section with usable codecs decides for all slots; later sections do not
      // change the map.
      if (videoCodecs.codecs.empty()) videoCodecs = codecMapOf(s);
      for (const std::string& e : s.extmap)
        if (e.find("transport-wide-cc") != std::string::npos) twccId = std::atoi(e.c_str());
      // atoi() stops at the first non-digit, so an entry starting "3 " gives id 3. The repaired
      // stream id has to be tested before the plain one, because its name contains "rtp-stream-id"
      // and would otherwise overwrite ridId.
      for (const std::string& e : s.extmap) {
        if (e.find("video-layers-allocation") != std::string::npos)
          sendExt_.layersId = std::atoi(e.c_str());
        else if (e.find("sdes:mid") != std::string::npos)
          sendExt_.midId = std::atoi(e.c_str());
        else if (e.find("repaired-rtp-stream-id") != std::string::npos)
          continue;
        else if (e.find("rtp-stream-id") != std::string::npos)
          sendExt_.ridId = std::atoi(e.c_str());
      }
      slots.push_back(std::move(slot));
    } else if (s.kind == "x-data" || s.kind == "application") {
      dataSourceId = s.sourceStreamId;
    }
  }
  // Without a video section and a codec for it the offer is refused, even if its audio could be
  // used.
  if (slots.empty() || videoCodecs.codecs.empty()) {
    fail("Teams offered no video Teams' client could take");
    return;
  }
  videoCodecs_ = videoCodecs;
  audioCodecs_ = audioCodecs;
  // An address is only ever replaced, not introduced: with bindAddress_ empty or directMedia off
  // nothing changes, and an empty result keeps the current one.
  if (!bindAddress_.empty() && !remoteAddress.empty() && directMedia)
    if (std::string direct = media::directAddress(QString::fromStdString(remoteAddress));
        !direct.empty())
      bindAddress_ = direct;

  std::string offerSdp;
  try {
    meetingLeg_.pc = makePc();
    meetingLeg_.demux = std::make_shared<Demux>(this);
    meetingLeg_.demux->twccId = twccId;
    // Setting the lowest bit keeps the random value from being 0. It serves until the main video
    // track is attached, when the video sender's own SSRC takes over.
    meetingLeg_.demux->feedbackSsrc = media::random32() | 1u;
    meetingLeg_.controlSourceId = dataSourceId;
    std::vector<VideoSlot> oldSlots;
    std::shared_ptr<media::AudioReceiver> oldAudio;
    {
      // The old receivers are only moved out under the lock; they are stopped after it is
      // released.
      std::lock_guard lock(mediaMutex_);
      oldSlots.swap(videoSlots_);
      oldAudio = std::move(audioReceiver_);
    }
    // Replaced receivers end their threads outside the lock the demux takes.
    for (VideoSlot& s : oldSlots)
      if (s.receiver) s.receiver->stop();
    if (oldAudio) oldAudio->stop();
    oldSlots.clear();
    oldAudio.reset();
    {
      std::lock_guard lock(mediaMutex_);
      videoSlots_ = std::move(slots);
      audioSsrc_ = audioSsrc;
      // The feedback callbacks hold the demux weakly, so a receiver does not keep it alive after
      // closeLeg() drops it; packets queued later are then discarded.
      std::weak_ptr<Demux> demux = meetingLeg_.demux;
      for (VideoSlot& slot : videoSlots_) {
        // A frame is delivered only while its serial equals the slot's targetSerial. If the slot
        // has moved on from serial 4 to 5, a late frame of 4 finds no peer and is dropped, rather
        // than shown under the new participant's name. Peer and share flag are copied under the
        // lock, and onVideo runs after it is released, so the handler may call back into code that
        // takes mediaMutex_.
        slot.receiver = std::make_shared<media::VideoReceiver>(
            slot.mid, [this](const std::string& id, std::uint64_t serial,
                             std::shared_ptr<const VideoFrame> frame) {
              std::string peer;
              bool share = false;
              {
                std::lock_guard lock(mediaMutex_);
                for (const VideoSlot& s : videoSlots_)
                  if (s.mid == id) {
                    if (s.targetSerial == serial) {
                      peer = s.peerId;
                      share = s.share;
                    }
                    break;
                  }
              }
              if (!peer.empty() && events_.onVideo) events_.onVideo(peer, share, frame);
            });
        slot.receiver->feedMode(videoCodecs_, [demux](const std::vector<std::uint8_t>& packet) {
          if (auto d = demux.lock()) d->queueRtcp(packet);
        });
      }
      // All meeting audio arrives through this one receiver and enters the mixer under the single
      // key "meeting".
      audioReceiver_ = std::make_shared<media::AudioReceiver>(
          "audio", [this](const std::string&, const float* samples, std::size_t frames) {
            if (mixer_) mixer_->push("meeting", samples, frames);
          });
      audioReceiver_->feedMode(audioCodecs_);
    }
    meetingLeg_.pc->setMediaHandler(meetingLeg_.demux);
    QPointer<Teams> self(this);
    // The library reports states on its own threads, so the work is queued to this object. The
    // generation is noted at the time of the change and compared when the queued call runs: one
    // noted as 4 is ignored once generation_ is 5. The QPointer covers an object destroyed in
    // between.
    meetingLeg_.pc->onStateChange([self, this](rtc::PeerConnection::State state) {
      const std::uint64_t gen = generation_;
      queueCall(this, [self, this, gen, state] {
        if (self && generation_ == gen) onMediaState(int(state));
      });
    });
    // -1 means the codec was not offered, and the matching track then gets no sender. If several
    // payload types carry the same codec, the last one the loop meets is used.
    int opusPt = -1, h264Pt = -1;
    for (const auto& [pt, name] : audioCodecs_.codecs)
      if (name == "opus") opusPt = pt;
    for (const auto& [pt, name] : videoCodecs_.codecs)
      if (name == "h264") h264Pt = pt;
    // Outgoing video goes on the first section that is not a screen share, in the order of the
    // offer.
    std::string mainMid;
    {
      std::lock_guard lock(mediaMutex_);
      for (const VideoSlot& s : videoSlots_)
        if (!s.share) {
          mainMid = s.mid;
          break;
        }
    }
    {
      // The senders must exist before the track callback below can run, since it attaches them.
      // They start with the settings kept in this object, so a new leg continues with the same
      // limits and the same choice of what is sent.
      std::lock_guard lock(sendMutex_);
      videoSender_ = std::make_unique<media::VideoSender>();
      audioSender_ = std::make_unique<media::AudioSender>();
      videoSender_->maxKbps = sendKbps_;
      videoSender_->fps = sendFps_;
      videoSender_->sending = sendVideo_;
      audioSender_->sending = sendAudio_;
    }
    meetingLeg_.sendSsrcs.clear();
    // Registered before the descriptions are set, because the library opens the tracks from the
    // offer while applying them. The direction and SSRC written here have to be in the track's
    // description when the answer is made, and sendSsrcs and sendVideoMid are read further down.
    meetingLeg_.pc->onTrack([this, opusPt, h264Pt, mainMid](std::shared_ptr<rtc::Track> track) {
      meetingLeg_.tracks.push_back(track);
      rtc::Description::Media description = track->description();
      const std::string kind = description.type();
      const std::string mid = description.mid();
      std::shared_ptr<rtc::Track> mainVideo;
      {
        std::lock_guard lock(sendMutex_);
        if (kind == "audio" && opusPt >= 0 && audioSender_) {
          description.setDirection(rtc::Description::Direction::SendRecv);
          description.addSSRC(audioSender_->ssrc, "brivane", "brivane", "brivane-audio");
          track->setDescription(description);
          media::attachSender(track, *audioSender_, opusPt, "brivane");
          meetingLeg_.sendSsrcs[mid] = audioSender_->ssrc;
        } else if (kind == "video" && mid == mainMid && h264Pt >= 0 && videoSender_) {
          description.setDirection(rtc::Description::Direction::SendRecv);
          description.addSSRC(videoSender_->ssrc, "brivane", "brivane", "brivane-video");
          track->setDescription(description);
          media::SendExt ext = sendExt_;
          ext.mid = mid;
          ext.rid = "1";
          media::attachSender(track, *videoSender_, h264Pt, true, "brivane", ext);
          // Chained after attachSender() has installed the sender's handlers, so the pump joins
          // that chain instead of being replaced by it.
          if (track->getMediaHandler()) track->chainMediaHandler(meetingLeg_.demux->pump);
          mainVideo = track;
          // Feedback now carries the SSRC that the answer announces for our video, in place of the
          // random one.
          meetingLeg_.demux->feedbackSsrc = videoSender_->ssrc;
          meetingLeg_.sendSsrcs[mid] = videoSender_->ssrc;
          meetingLeg_.sendVideoMid = mid;
        }
      }
      // The demux's lock is taken once the senders' is given back: the
      // packets' thread takes the demux's and then the media's, and the
      // statistics the media's and then the senders'.
      if (mainVideo) meetingLeg_.demux->setTrack(std::move(mainVideo), true);
    });
    offerSdp = fromNgc(offer);
    // The order is fixed: an answer can be created only once a remote offer has been applied.
    meetingLeg_.pc->setRemoteDescription(rtc::Description(offerSdp, rtc::Description::Type::Offer));
    setupDataChannel(meetingLeg_);
    meetingLeg_.pc->setLocalDescription(rtc::Description::Type::Answer);
    const auto local = meetingLeg_.pc->localDescription();
    if (!local) throw std::runtime_error("no local description");
    // Takes every screen share section but just the first six cameras. An offer with nine cameras
    // and one share yields seven mids; sendAnswer() lists the same set.
    std::set<std::string> receiveMids;
    int cameras = 0;
    for (const SdpMedia& s : sections) {
      if (s.kind != "video") continue;
      if (s.label == "applicationsharing-video")
        receiveMids.insert(s.mid);
      else if (cameras++ < 6)
        receiveMids.insert(s.mid);
    }
    // Kept on the leg, not just sent: onRenegotiation() repeats this text when no new offer is
    // made.
    meetingLeg_.ngc = toNgc(local->generateSdp(), labels, receiveMids, meetingLeg_.sendSsrcs);
    meetingLeg_.videoMids = receiveMids;
    if (!qEnvironmentVariableIsEmpty("BRV_TEAMS_DUMP")) {
      dumpFile("call-offer.ngc", offer);
      dumpFile("call-offer.sdp", offerSdp);
      dumpFile("call-answer.ngc", meetingLeg_.ngc);
      dumpFile("call-answer.sdp", local->generateSdp());
    }
  } catch (const std::exception& e) {
    // Covers the library's exceptions as well as the missing local description; nothing has been
    // sent to the service at this point.
    fail(std::string("Teams' media offer was not accepted: ") + e.what());
    return;
  }
  sendAnswer(answerUrl, meetingLeg_.ngc, mediaLegId);
  qInfo().noquote() << "Teams: let into the meeting —" << videoSlots_.size() << "video slots";
}

// Posts an answer for the meeting leg. It relies on videoMids and sendVideoMid of that leg, so it
// must run after they are filled; a repeated answer finds them unchanged.
void Teams::sendAnswer(const QString& url, const std::string& ngc, const std::string& mediaLegId) {
  // An explicit array, so that an answer without matching sections is sent as [] and not as null.
  json descriptions = json::array();
  for (const SdpMedia& s : parseSdpMedia(ngc)) {
    if (s.kind != "video" || !meetingLeg_.videoMids.count(s.mid)) continue;
    // Only the section our camera uses is "sendrecv". If no video sender was attached,
    // sendVideoMid is empty and the sections are listed as "recvonly".
    if (s.mid == meetingLeg_.sendVideoMid)
      descriptions.push_back({{"mid", s.mid}, {"direction", "sendrecv"}, {"label", "main-video"}});
    else
      descriptions.push_back({{"mid", s.mid}, {"direction", "recvonly"}});
  }
  const json body = {{"mediaAnswer",
                      {{"callModalities", json::array({"Audio", "Video", "ScreenViewer"})},
                       {"sender",
                        {{"id", selfId_},
                         {"displayName", displayName_},
                         {"endpointId", endpointId_},
                         {"participantId", participantId_},
                         {"languageId", "en-us"}}},
                       {"links",
                        {{"mediaAcknowledgement",
                          callback(QStringLiteral("call/mediaAcknowledgement")).toStdString()}}},
                       {"clientContentForMediaController",
                        {{"controlVideoStreaming",
                          callback(QStringLiteral("call/controlVideoStreaming")).toStdString()},
                         {"csrcInfo", callback(QStringLiteral("call/csrcInfo")).toStdString()}}},
                       {"mediaContent",
                        {{"blob", ngc},
                         {"contentType", "application/sdp-ngc-1.0"},
                         {"clientLocation", "DE"},
                         {"mediaDescriptions", {{"descriptions", descriptions}, {"requestId", 2}}},
                         {"applyChannelParameters",
                          {{"multiChannelParameter",
                            {{"mids", json::array({"*"})}, {"mediaParameter", kBandwidthSeed}}}}},
                         {"mediaLegId", mediaLegId}}}}},
                     {"debugContent", {{"callId", participantId_}, {"endpointId", endpointId_}}}};
  // Success changes no state here: "connected" is set by onMediaState() once media flows. The
  // error quotes at most 160 bytes of the reply.
  http("POST", url, body, [this](int status, const json&, const QByteArray& raw) {
    if (status >= 200 && status <= 299) return;
    fail("Teams refused Brivane's media answer (HTTP " + std::to_string(status) + ") " +
         raw.left(160).toStdString());
  });
}

void Teams::onMediaState(int state) {
  // The names follow the order of the library's State enum, since the value is used as an index;
  // the range check below turns an unknown value into "?".
  static const char* const names[] = {"new",          "connecting", "connected",
                                      "disconnected", "failed",     "closed"};
  qInfo().noquote() << "Teams: media connection" << (state >= 0 && state < 6 ? names[state] : "?");
  using S = rtc::PeerConnection::State;
  // Only two states have an effect. A disconnected connection is merely logged, as it may still
  // recover or go on to fail.
  if (state == int(S::Failed))
    fail("The media connection to the meeting failed");
  else if (state == int(S::Connected))
    setState("connected", "");
}

// Empties a leg so that it can be filled again. Each pointer is tested first, so closing an unused
// or already closed leg does nothing harmful. The demux is detached first because it was given a
// raw pointer to this object and may be held elsewhere for a while longer.
void Teams::closeLeg(Leg& leg) {
  if (leg.demux) leg.demux->detach();
  if (leg.dc) {
    try {
      // Callbacks are removed before closing, so that the close itself does not report back into
      // this object; the same goes for the peer connection below.
      leg.dc->resetCallbacks();
      leg.dc->close();
    } catch (...) {
    }
    leg.dc.reset();
  }
  if (leg.pc) {
    try {
      leg.pc->resetCallbacks();
      leg.pc->close();
    } catch (const std::exception& e) {
      qWarning().noquote() << "Teams: close:" << e.what();
    }
    leg.pc.reset();
  }
  leg.tracks.clear();
  leg.demux.reset();
  leg.ngc.clear();
  leg.sendSsrcs.clear();
  leg.sendVideoMid.clear();
  leg.videoMids.clear();
  leg.capsSent = false;
  leg.controlReady = false;
}

// Ends both legs and all that hangs on them. The slots are taken out first, so frames still
// arriving find no slot and go nowhere.
void Teams::closeMedia() {
  std::vector<VideoSlot> slots;
  std::shared_ptr<media::AudioReceiver> audio;
  {
    std::lock_guard lock(mediaMutex_);
    slots.swap(videoSlots_);
    audio = std::move(audioReceiver_);
    audioSsrc_ = 0;
  }
  {
    std::lock_guard lock(sendMutex_);
    // The senders are stopped now but destroyed only after closeLeg() has released the tracks they
    // are attached to. closeLeg() runs with neither mutex held, as the legs' callbacks take them.
    if (videoSender_) videoSender_->stop();
    if (audioSender_) audioSender_->stop();
  }
  closeLeg(lobbyLeg_);
  closeLeg(meetingLeg_);
  {
    std::lock_guard lock(sendMutex_);
    videoSender_.reset();
    audioSender_.reset();
  }
  // Stopped without mediaMutex_, because the frame callback takes it and a receiver's thread could
  // be waiting for it.
  for (VideoSlot& s : slots)
    if (s.receiver) s.receiver->stop();
  if (audio) audio->stop();
  // The audio callback pushes into the mixer, so the mixer goes only after the audio receiver has
  // stopped.
  mixer_.reset();
  roster_.clear();
  rosterOrder_.clear();
  participantBySource_.clear();
}

json Teams::statsJson() const {
  json out = {{"state", state_},
              {"lobby", inLobby_ && !admitted_},
              {"direct", directMedia && !bindAddress_.empty()}};
  // Held to the end of the function, with sendMutex_ taken inside it. Code that already holds
  // sendMutex_ must therefore not take this one, or the two could block each other.
  std::lock_guard lock(mediaMutex_);
  json slots = json::array();
  for (const VideoSlot& s : videoSlots_) {
    json slot = {{"mid", s.mid},
                 {"stream", s.msid},
                 {"share", s.share},
                 {"owner", s.peerId},
                 {"source", s.source}};
    if (s.receiver) {
      const auto st = s.receiver->stats();
      slot["packets"] = st.packets;
      slot["frames"] = st.frames;
      slot["shown"] = st.shown;
      slot["plis"] = st.plis;
      slot["nacks"] = st.nacks;
      slot["recovered"] = st.recovered;
      slot["width"] = st.width;
      slot["height"] = st.height;
      slot["codec"] = st.codec;
    }
    slots.push_back(std::move(slot));
  }
  out["slots"] = std::move(slots);
  // Counters of parts that do not exist are left out rather than reported as 0, so a reader can
  // tell no receiver from no packets.
  if (audioReceiver_) out["audioPackets"] = audioReceiver_->packets.load();
  {
    std::lock_guard send(sendMutex_);
    if (videoSender_) {
      const auto st = videoSender_->stats();
      out["send"] = {{"frames", st.frames}, {"bytes", st.bytes},     {"plis", st.plis},
                     {"w", st.width},       {"h", st.height},        {"kbps", st.kbps},
                     {"loss", st.loss},     {"encoder", st.encoder}, {"askedKbps", capKbps_},
                     {"askedFps", capFps_}, {"fps", st.sentFps},     {"rateNote", st.rateNote}};
    }
    if (audioSender_) out["sendAudioPackets"] = audioSender_->packets.load();
  }
  // Counts from the meeting leg alone; the lobby leg's traffic does not appear.
  if (meetingLeg_.demux) {
    out["packets"] = meetingLeg_.demux->packets.load();
    out["unknown"] = meetingLeg_.demux->unmatched.load();
  }
  return out;
}

}  // namespace brv::teams
