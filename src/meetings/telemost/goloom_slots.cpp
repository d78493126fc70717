// The Goloom session's video slots: how many pictures of which size the
// client asks for, the server's answer naming whose picture each
// subscriber track carries, the receivers retargeted to match, and the
// client's own participant description.
#include "meetings/media/video_receiver.h"
#include "meetings/telemost/goloom.h"
#include "meetings/telemost/json_read.h"

namespace brv::telemost {
namespace {

using nlohmann::json;

std::string keyOf(const std::string& peer, bool sharing) { return sharing ? peer + "#share" : peer; }

}  // namespace

// Leaves two spare slots, rounds up to a multiple of four and stops at 48. Six participants with
// one sharing need 6 + 1 + 2 = 9, which gives 12; none at all gives 4.
int Goloom::slotCount(int participants, int sharing) {
  const int used = std::max(0, participants) + std::max(0, sharing) + 2;
  return std::min(48, (used + 3) / 4 * 4);
}

void Goloom::updateSlots(bool force) {
  if (state_ != QLatin1String("connected")) return;
  int sharing = 0;
  for (const Peer& p : participants_) sharing += p.sendSharing ? 1 : 0;
  const int count = slotCount(int(participants_.size()), sharing);
  // A size of 0 by 0 stands for a slot that is empty or whose picture nobody wants. Sizes go by
  // position: slot i gets the wish for the participant the server last put in slot i.
  std::vector<std::pair<int, int>> slots(std::size_t(count), {0, 0});
  for (std::size_t i = 0; i < slots.size() && i < slotTargets_.size(); ++i) {
    const SlotTarget& t = slotTargets_[i];
    if (t.peer.empty()) continue;
    if (const auto it = wishes_.find(keyOf(t.peer, t.sharing)); it != wishes_.end()) slots[i] = it->second;
  }
  // onSlotsConfig calls this after each accepted configuration, so without this test every answer
  // would cause another request.
  if (!force && slots == lastSlots_) return;
  lastSlots_ = slots;
  ++slotsKey_;
  json list = json::array();
  for (const auto& [w, h] : slots) list.push_back({{"width", w}, {"height", h}});
  send("setSlots", {{"slots", list},
                    {"audioSlotsCount", 0},
                    {"key", slotsKey_},
                    {"shutdownAllVideo", false},
                    {"withSelfView", false},
                    {"selfViewVisibility", "ON_LOADING_THEN_HIDE"},
                    {"gridConfig", json::object()}});
}

void Goloom::onSlotsConfig(const json& message) {
  const std::int64_t key = jr::integer(message, "key", 0);
  // Drops answers to outdated requests: once key 4 has been sent, a configuration with key 3 is
  // ignored. Key 0, also the default when none is given, is accepted.
  if (key != 0 && key != slotsKey_) return;
  std::vector<SlotTarget> targets;
  for (const auto& slot : jr::array(message, "slots")) {
    SlotTarget t;
    if (const json* camera = jr::member(slot, "participantVideoByMid"); camera && camera->is_object()) {
      t.peer = jr::text(*camera, "participantId");
      t.mid = jr::text(*camera, "mid");
    }
    // Read second, so a slot naming both a camera and a shared screen counts as the screen.
    if (const json* share = jr::member(slot, "participantScreenSharingByMid"); share && share->is_object()) {
      t.peer = jr::text(*share, "participantId");
      t.mid = jr::text(*share, "mid");
      t.sharing = true;
    }
    // Empty slots are kept too, because updateSlots matches sizes to slots by index.
    targets.push_back(std::move(t));
  }
  slotTargets_ = std::move(targets);
  applyTargets();
  // New occupants may have other wishes than the previous ones, so the sizes are worked out again
  // from the new targets.
  updateSlots(false);
  if (events_.onParticipants) events_.onParticipants();
}

// Works out what each receiver should show from slots and wishes, then retargets only those whose
// assignment changed. It must run again whenever slots, wishes or receivers change.
void Goloom::applyTargets() {
  struct Want {
    std::string peer;
    bool sharing = false;
    bool active = false;
  };
  std::map<std::string, Want> plan;
  for (const SlotTarget& t : slotTargets_) {
    if (t.peer.empty() || t.mid.empty()) continue;
    const auto wish = wishes_.find(keyOf(t.peer, t.sharing));
    // A picture is active only if it has a wish with a width above zero.
    plan[t.mid] = {t.peer, t.sharing, wish != wishes_.end() && wish->second.first > 0};
  }
  std::vector<std::pair<std::shared_ptr<media::VideoReceiver>, std::pair<std::uint64_t, bool>>> retargets;
  {
    std::lock_guard lock(receiversMutex_);
    for (auto& [mid, receiver] : videoReceivers_) {
      const auto p = plan.find(mid);
      // A receiver whose mid is in no slot gets an empty, inactive assignment, which stops its
      // frames in onVideoFrame.
      const Want want = p == plan.end() ? Want{} : p->second;
      Assignment& current = assignments_[mid];
      // Tag 0 marks a new entry, so a new receiver is retargeted once even if its assignment
      // equals the empty default.
      if (current.tag != 0 && current.peer == want.peer && current.sharing == want.sharing &&
          current.active == want.active)
        continue;
      // The new tag is stored before the receiver learns of it, so frames with the old tag are
      // refused from here on.
      current = {want.peer, want.sharing, ++tagCounter_, want.active};
      retargets.push_back({receiver, {current.tag, current.active}});
    }
  }
  for (auto& [receiver, target] : retargets) receiver->retarget(target.first, target.second);
}

void Goloom::setWishes(const Wishes& wanted) {
  if (wanted == wishes_) return;
  wishes_ = wanted;
  applyTargets();
  updateSlots(false);
}

// Lists everyone who has a slot with a track, whether or not their picture is wanted.
std::set<std::string> Goloom::inSlots() const {
  std::set<std::string> keys;
  for (const SlotTarget& t : slotTargets_)
    if (!t.peer.empty() && !t.mid.empty()) keys.insert(keyOf(t.peer, t.sharing));
  return keys;
}

// Sends the complete description each time, so a change of name or of one switch repeats the other
// values as well.
void Goloom::sendMe() {
  send("updateMe", {{"participantMeta",
                     {{"name", displayName_}, {"role", "SPEAKER"}, {"description", ""},
                      {"sendAudio", sendAudio_}, {"sendVideo", sendVideo_}}},
                    {"participantAttributes", {{"name", displayName_}, {"role", "SPEAKER"}, {"description", ""}}},
                    {"sendAudio", sendAudio_},
                    {"sendVideo", sendVideo_},
                    {"sendSharing", false}});
}

void Goloom::rename(const std::string& name) {
  if (name.empty() || name == displayName_) return;
  displayName_ = name;
  // Before the connection is up the name is only stored.
  if (state_ == QLatin1String("connected")) sendMe();
}

}  // namespace brv::telemost
