// A snapshot of the media session for diagnosis.
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/video_receiver.h"
#include "meetings/mtslink/mtslink.h"

namespace brv::mtslink {
namespace {

// `plis` is true for the receive slots and false for the players, so entries under "screens" carry
// no such key and a reader must not expect it there.
void addReceiver(nlohmann::json& o, const media::VideoReceiver& r, bool plis) {
  const auto s = r.stats();
  o["packets"] = s.packets;
  o["frames"] = s.frames;
  o["width"] = s.width;
  o["height"] = s.height;
  o["codec"] = s.codec;
  if (plis) o["plis"] = s.plis;
}

}  // namespace

// Holds slotsMutex to the end and takes sendersMutex inside it. Code that needs both has to take
// them in this order, or two threads can each wait for the other.
nlohmann::json MtsLink::statsJson() const {
  nlohmann::json o = nlohmann::json::object();
  o["state"] = state;
  // True only with a bind address as well, so the wish for a direct path alone reads as false.
  o["direct"] = direct && !bindAddress.empty();
  o["peer"] = peerId.substr(0, 12);
  nlohmann::json slotList = nlohmann::json::array();
  nlohmann::json screens = nlohmann::json::array();
  std::lock_guard lock(slotsMutex);
  for (const ReceiveSlot& s : slots) {
    nlohmann::json j = {{"mid", s.mid}, {"stream", s.streamKey}, {"owner", s.participantId}, {"share", s.screen}};
    // A slot without a receiver still gets its entry, just without the counters.
    if (s.receiver) addReceiver(j, *s.receiver, true);
    slotList.push_back(std::move(j));
  }
  for (const auto& [key, p] : players) {
    nlohmann::json j = {{"stream", key}, {"owner", p.participantId}};
    if (p.receiver) addReceiver(j, *p.receiver, false);
    screens.push_back(std::move(j));
  }
  o["slots"] = std::move(slotList);
  o["screens"] = std::move(screens);
  {
    std::lock_guard senders(sendersMutex);
    if (videoSender) {
      const auto s = videoSender->stats();
      o["send"] = {{"frames", s.frames},    {"bytes", s.bytes},     {"plis", s.plis},
                   {"w", s.width},          {"h", s.height},        {"kbps", s.kbps},
                   {"loss", s.loss},        {"encoder", s.encoder}, {"fps", s.sentFps},
                   {"rateNote", s.rateNote}};
    }
    // The sender and receiver counts are left out, not zero, while the object behind them does not
    // exist.
    if (audioSender) o["sendAudioPackets"] = audioSender->packets.load();
  }
  if (audioReceiver) o["audioPackets"] = audioReceiver->packets.load();
  return o;
}

}  // namespace brv::mtslink
