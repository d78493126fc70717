/*
 * Carries the control conversation on the data channel and decides which participant's picture
 * each video slot receives. controlFrame and readControlFrame convert between JSON text and the
 * binary frame, sendMcp numbers and sends frames, and onMcp handles what comes in. setWishes
 * stores the wanted heights and applyTargets matches them with the roster and videoSlots_, then
 * asks for what has changed. Slots are filled at once, but requests go out only after an "ack" has
 * set controlReady. mediaMutex_ guards the slots and is released before anything is sent.
 */
#include <QDebug>
#include <algorithm>
#include <cmath>

#include "meetings/media/video_receiver.h"
#include "meetings/teams/json_read.h"
#include "meetings/teams/teams.h"
#include "meetings/rtc/data_channel.h"
#include "meetings/rtc/peer_connection.h"

namespace brv::teams {

std::vector<std::uint8_t> controlFrame(std::uint16_t seq, std::int32_t sourceId,
                                       const std::string& text) {
  // Made unsigned so that the shifts below give the two's complement bytes: the lobby's source id
  // -2 is written as FF FF FF FE.
  const auto id = std::uint32_t(sourceId);
  // A header of 16 bytes with sequence number and source id in big-endian order. Its second byte,
  // 0x0F, is the position of the last header byte, 0x01, behind which the text starts;
  // readControlFrame finds the payload by the same rule.
  std::vector<std::uint8_t> frame = {0x10,
                                     0x0F,
                                     0x92,
                                     std::uint8_t(seq >> 8),
                                     std::uint8_t(seq),
                                     0x00,
                                     std::uint8_t(id >> 24),
                                     std::uint8_t(id >> 16),
                                     std::uint8_t(id >> 8),
                                     std::uint8_t(id),
                                     0x01,
                                     0xFF,
                                     0xFF,
                                     0xFF,
                                     0xFC,
                                     0x01};
  const std::size_t head = frame.size();
  frame.resize(head + text.size());
  std::copy(text.begin(), text.end(), frame.begin() + std::ptrdiff_t(head));
  return frame;
}

// Leaves `payload` untouched when it returns false. A frame that ends right at the marker byte is
// accepted and gives an empty payload.
bool readControlFrame(const std::uint8_t* data, size_t size, std::string& payload) {
  if (size < 12) return false;
  // The low four bits of the first byte and the whole second byte form the marker's position. For
  // a frame from controlFrame that is 0 * 256 + 15 = 15.
  const size_t offset = size_t(data[0] & 0x0F) * 256 + data[1];
  // The range check has to stand before data[offset] is read, since the offset comes from the
  // received data.
  if ((data[2] & 0x3F) != 0x12 || offset >= size || data[offset] != 0x01) return false;
  payload.assign(reinterpret_cast<const char*>(data) + offset + 1, size - offset - 1);
  return true;
}

// Counts blocks of 16 by 16 pixels for a 16:9 picture, rounding both sides up: height 1080 gives
// width 1920 and 120 * 68 = 8160, and height 180 gives 320 and 20 * 12 = 240.
int macroblocks(int height) {
  const int width = 16 * height / 9;
  return ((width + 15) / 16) * ((height + 15) / 16);
}

// Messages are dropped silently while the channel is not open, and no number is used up. Callers
// pass an array even for a single message, the form the receiving side here expects too.
void Teams::sendMcp(Leg& leg, const json& message) {
  if (!leg.dc || !leg.dc->isOpen()) return;
  const std::string text = compact(message);
  const std::vector<std::uint8_t> frame = controlFrame(leg.controlSeq, leg.controlSourceId, text);
  ++leg.controlSeq;
  if (traceLevel() > 0)
    qInfo().noquote() << "Teams: mcp >" << QString::fromStdString(text).left(traceLevel());
  try {
    leg.dc->send(reinterpret_cast<const std::byte*>(frame.data()), frame.size());
  } catch (const std::exception& e) {
    qWarning().noquote() << "Teams: control send:" << e.what();
  }
}

void Teams::onMcp(const json& message) {
  if (!message.is_object()) return;
  const std::string type = textOf(message, "type");
  if (traceLevel() > 0 && type != "bwe" && type != "heartbeat")
    qInfo().noquote() << "Teams: mcp <"
                      << QString::fromStdString(compact(message)).left(traceLevel());
  if (type == "ack") {
    meetingLeg_.controlReady = true;
    qInfo().noquote() << "Teams: control plane ready";
    {
      std::lock_guard lock(mediaMutex_);
      // Forgets what was asked before, because applyTargets skips a slot whose source and height
      // have not changed. The block ends the lock before applyTargets takes the same mutex.
      for (VideoSlot& slot : videoSlots_) slot.askedSource = -1;
    }
    applyTargets();
  } else if (type == "heartbeat") {
    sendMcp(json::array({{{"type", "heartbeat"}, {"state", 0}}}));
  } else if (type == "sr_res") {
    // A reply without a result counts as "ok", so only an explicit refusal is logged.
    if (textOf(message, "result", "ok") != "ok")
      qInfo().noquote() << "Teams: a picture request was refused:"
                        << QString::fromStdString(compact(message));
  } else if (type == "dsh") {
    // The first history entry is taken as the current speaker. It may be a plain number or an
    // object with "sourceId" or, failing that, "msi".
    int source = -1;
    const json& history = member(message, "history");
    if (history.is_array() && !history.empty()) {
      const json& first = history[0];
      if (first.is_number_integer())
        source = first.get<int>();
      else if (first.is_object())
        source = int(first.contains("sourceId") ? intOf(first, "sourceId", -1)
                                                : intOf(first, "msi", -1));
    }
    // A source that belongs to nobody known gives an empty speaker, which matches no named peer
    // and so clears the speaking flags.
    const auto it = participantBySource_.find(source);
    const std::string speaker = it != participantBySource_.end() ? it->second : std::string();
    bool changed = false;
    for (auto& [id, peer] : roster_) {
      const bool speaking = id == speaker;
      // Collected over the whole roster, so that one change of speaker, which alters two peers, is
      // reported once.
      changed |= speaking != peer.speaking;
      peer.speaking = speaking;
    }
    if (changed && events_.onPeers) events_.onPeers();
  }
}

void Teams::setWishes(const std::map<std::string, int>& wishes) {
  // Passing wishes_ itself is allowed and just applies the stored wishes again.
  if (&wishes != &wishes_) wishes_ = wishes;
  applyTargets();
}

void Teams::applyTargets() {
  if (!meetingLeg_.pc) return;
  struct Entry {
    std::string id;
    std::int32_t source;
    int height;
    bool share;
  };
  std::vector<Entry> wanted;
  for (const auto& [key, height] : wishes_) {
    // A key ending in "#share" asks for the shared screen of the participant named before it:
    // "abc#share" means the share of "abc". The bare suffix, with no id in front, is treated as an
    // ordinary id.
    const bool share = key.size() > 6 && key.compare(key.size() - 6, 6, "#share") == 0;
    const std::string id = share ? key.substr(0, key.size() - 6) : key;
    const auto it = roster_.find(id);
    // A wish for somebody who is not in the roster stays in wishes_ and can be met by a later
    // call.
    if (it == roster_.end()) continue;
    const Peer& p = it->second;
    if (share && p.shareSource >= 0 && p.sharing)
      wanted.push_back({id, p.shareSource, height, true});
    else if (!share && p.videoSource >= 0 && p.video)
      wanted.push_back({id, p.videoSource, height, false});
  }
  json requests = json::array();
  {
    std::lock_guard lock(mediaMutex_);
    // These lists point into `wanted`, which must not grow from here on.
    std::vector<const Entry*> taken(videoSlots_.size(), nullptr);
    std::vector<const Entry*> leftover;
    // Pictures already shown keep their slots, so a change of wishes does not disturb them. With A
    // and B in two slots and B and C wanted, B stays where it is and C takes A's place.
    for (const Entry& e : wanted) {
      bool kept = false;
      for (size_t i = 0; i < videoSlots_.size() && !kept; ++i) {
        const VideoSlot& s = videoSlots_[i];
        if (!taken[i] && s.share == e.share && s.source == e.source && s.peerId == e.id) {
          taken[i] = &e;
          kept = true;
        }
      }
      if (!kept) leftover.push_back(&e);
    }
    // New pictures take the first free slot of their kind, camera or share. When none is left, the
    // wish goes unmet for now.
    for (const Entry* e : leftover)
      for (size_t i = 0; i < videoSlots_.size(); ++i)
        if (!taken[i] && videoSlots_[i].share == e->share) {
          taken[i] = e;
          break;
        }
    for (size_t i = 0; i < videoSlots_.size(); ++i) {
      VideoSlot& slot = videoSlots_[i];
      const Entry* e = taken[i];
      const std::string id = e ? e->id : std::string();
      const std::int32_t source = e ? e->source : -1;
      // An unused slot gets an empty id and source -1. Each change draws a new serial, which
      // retarget passes to the receiver along with whether anybody is assigned.
      if (slot.peerId != id || slot.source != source) {
        slot.peerId = id;
        slot.source = source;
        slot.targetSerial = ++targetSerial_;
        if (slot.receiver) slot.receiver->retarget(slot.targetSerial, !id.empty());
      }
      // Before the acknowledgement the slots are only assigned; the "ack" branch of onMcp runs
      // this again to send the requests.
      if (e && meetingLeg_.controlReady) {
        // A shared screen is requested at 1080 whatever height was wished, and a camera between
        // 180 and 1080: 90 becomes 180, 1440 becomes 1080.
        const int height = slot.share ? 1080 : std::clamp(e->height, 180, 1080);
        if (slot.askedSource != source || slot.askedHeight != height) {
          slot.askedSource = source;
          slot.askedHeight = height;
          // For 1080 lines this is 8160 blocks a picture, and thus 30 * 8160 = 244800 a second.
          // The rate 3000 below is in hundredths, matching the 30 pictures.
          const int fs = macroblocks(height);
          requests.push_back(
              {{"type", "sr"},
               {"controlVideoStreaming",
                {{"sequenceNumber", ++videoControlSeq_},
                 {"controlInfo",
                  {{"sourceId", source},
                   {"streamMsid", slot.msid},
                   {"fmtParams", json::array({{{"max-fs", fs},
                                               {"max-mbps", 30 * fs},
                                               {"max-fps", 3000},
                                               {"profile-level-id", "64001f"}}})}}}}}});
        }
      }
    }
  }
  // All changes go out in one frame, after the lock on the slots has ended.
  if (!requests.empty()) sendMcp(meetingLeg_, requests);
}

}  // namespace brv::teams
