// Who is in the meeting (the two polled lists), which streams are pinned
// and which participant each receive slot shows.
#include <QDebug>

#include "meetings/media/video_receiver.h"
#include "meetings/mtslink/mtslink.h"
#include "meetings/mtslink/wire.h"

namespace brv::mtslink {
namespace {

// Read once, at the first call, so a later change of the variable has no effect. Unset or not a
// number gives 0, which turns tracing off; a positive value also caps the slot message logged in
// onBridge(), so 200 logs at most 200 bytes of it.
int trace() {
  static const int n = qEnvironmentVariableIntValue("BRV_MTSLINK_TRACE");
  return n;
}

}  // namespace

// The second list is asked for only after the first has arrived, and both are merged together. The
// state is tested again in the inner callback because the session may have changed while that
// request was out.
void MtsLink::pollPeers() {
  if (state != "connected") return;
  const auto session = pathSegment(sessionId);
  if (!session) return;
  const QString base = QStringLiteral("eventsessions/") + *session;
  api("GET", base + QStringLiteral("/conferences"), {}, [this, base](int status, const nlohmann::json& conferences) {
    if (status == 403 || status == 404) return fail("The meeting ended");
    if (!conferences.is_array()) return;
    api("GET", base + QStringLiteral("/screensharings"), {}, [this, conferences](int, const nlohmann::json& screens) {
      if (state != "connected") return;
      PeerList list = mergePeers(conferences, screens, guestId, mainSpeaker);
      // Polls that bring nothing new stop here, so the targets and the participants event are not
      // redone every 2.5 s.
      if (samePeers(list, peers, streams)) return;
      peers = std::move(list.peers);
      streams = std::move(list.streams);
      applyTargets();
      if (events.onParticipants) events.onParticipants();
    });
  });
}

// Brings players, pins and slots in line with the current wishes. Each part acts on differences
// only, so it may be called after any change; before there is a peer it returns, and the wishes
// stay stored for a later call.
void MtsLink::applyTargets() {
  if (!peerConnection || peerId.empty()) return;
  const Wanted wanted = wantedStreams(wishes, peers);
  // The keys are gathered first so that players is not altered while it is being iterated.
  std::vector<std::string> gone;
  for (const auto& [key, player] : players)
    if (!wanted.screens.count(key)) gone.push_back(key);
  for (const auto& key : gone) closePlayer(key);
  for (const auto& [key, id] : wanted.screens)
    if (!players.count(key)) openPlayer(key, id);

  // The comparison includes the order, so the same cameras in another order are sent again.
  if (wanted.cameras != pinned) {
    pinned = wanted.cameras;
    const std::size_t count = pinned.size();
    api("POST", rtcBase + QStringLiteral("/rtc/peer/") + QString::fromStdString(peerId) + QStringLiteral("/pin"),
        QByteArray::fromStdString(pinBody(pinned)), [count](int status, const nlohmann::json&) {
          if (status < 200 || status >= 300)
            qWarning().noquote() << "MTS Link: pin refused" << status;
          else if (trace() > 0)
            qInfo().noquote() << "MTS Link: pinned" << count << "streams";
        });
  }

  struct Retarget {
    std::shared_ptr<media::VideoReceiver> receiver;
    std::uint64_t target;
    bool active;
  };
  std::vector<Retarget> retargets;
  {
    std::lock_guard lock(slotsMutex);
    for (ReceiveSlot& slot : slots) {
      std::string owner;
      bool screen = false;
      // A slot has an owner only if its stream is both wanted as a camera and known in streams.
      // Otherwise the owner stays empty and the receiver is made inactive.
      if (!slot.streamKey.empty() &&
          std::find(wanted.cameras.begin(), wanted.cameras.end(), slot.streamKey) != wanted.cameras.end())
        if (const auto it = streams.find(slot.streamKey); it != streams.end()) owner = it->second.first, screen = it->second.second;
      if (slot.participantId == owner && slot.screen == screen) continue;
      slot.participantId = owner;
      slot.screen = screen;
      // Slot and receiver get the same fresh number at each change of owner; a slot whose owner
      // and kind are unchanged keeps its old one.
      slot.target = ++targetCounter;
      retargets.push_back({slot.receiver, slot.target, !owner.empty()});
    }
  }
  // The receivers' callbacks take slotsMutex: they are told after it is free.
  for (const auto& r : retargets)
    if (r.receiver) r.receiver->retarget(r.target, r.active);
}

void MtsLink::onBridge(const nlohmann::json& message) {
  std::size_t count = 0;
  {
    std::lock_guard lock(slotsMutex);
    count = slots.size();
  }
  const Switchers s = readSwitchers(message, count);
  // Messages older than the last are dropped, equal ones still count: after 7, a 6 is ignored and
  // another 7 is read. join() resets lastSeq to -1, so a new session can start again from 0.
  if (!s.valid || s.seq < lastSeq) return;
  lastSeq = s.seq;
  bool changed = false;
  {
    std::lock_guard lock(slotsMutex);
    // Both lengths are tested because the lock was released after the slots were counted.
    for (std::size_t i = 0; i < slots.size() && i < s.keys.size(); ++i)
      if (slots[i].streamKey != s.keys[i]) {
        slots[i].streamKey = s.keys[i];
        changed = true;
      }
  }
  if (s.mainSpeaker != mainSpeaker) {
    mainSpeaker = s.mainSpeaker;
    changed = true;
  }
  if (!changed) return;
  if (trace() > 0)
    qInfo().noquote() << "MTS Link: slots" +
                             QString::fromStdString(
                                 message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).substr(0, std::size_t(trace())));
  // Called after slotsMutex is released, since applyTargets() locks it again and the mutex is not
  // recursive.
  applyTargets();
  if (events.onParticipants) events.onParticipants();
}

void MtsLink::setWishes(const std::map<std::string, int>& w) {
  wishes = w;
  applyTargets();
}

}  // namespace brv::mtslink
