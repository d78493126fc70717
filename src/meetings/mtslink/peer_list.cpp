#include "meetings/mtslink/peer_list.h"

#include <algorithm>

#include "meetings/mtslink/wire.h"

namespace brv::mtslink {
namespace {

void addItem(const nlohmann::json& item, const std::string& selfId, const std::string& mainSpeaker, PeerList& out,
             std::map<std::string, std::size_t>& index) {
  if (!item.is_object() || boolOf(item, "isDeleted", false)) return;
  const nlohmann::json& user = objectOf(item, "user");
  const std::string id = item.contains("userId") ? idMember(item, "userId") : idMember(user, "id");
  if (id.empty() || id == selfId) return;
  const std::string key = textOf(item, "publicKey");
  std::string kind = textOf(item, "typeMedia");
  if (!item.contains("typeMedia") || !item["typeMedia"].is_string()) kind = "conference";
  const bool share = kind != "conference";
  auto [it, added] = index.emplace(id, out.peers.size());
  if (added) {
    Peer p;
    p.id = id;
    p.name = textOf(user, "nickname");
    if (p.name.empty()) p.name = id;
    out.peers.push_back(std::move(p));
  }
  Peer& peer = out.peers[it->second];
  const bool hasStream = boolOf(item, "hasStream", true);
  if (share) {
    peer.screen = hasStream && boolOf(item, "hasVideo", true);
    peer.screenKey = key;
  } else {
    peer.hasVideo = hasStream && boolOf(item, "hasVideo", false);
    peer.hasAudio = hasStream && boolOf(item, "hasAudio", false);
    peer.cameraKey = key;
  }
  if (!key.empty()) out.streams[key] = {id, share};
  if (!mainSpeaker.empty() && mainSpeaker == key) peer.speaking = true;
}

}  // namespace

PeerList mergePeers(const nlohmann::json& conferences, const nlohmann::json& screens, const std::string& selfId,
                    const std::string& mainSpeaker) {
  PeerList out;
  std::map<std::string, std::size_t> index;
  for (const nlohmann::json* list : {&conferences, &screens})
    if (list->is_array())
      for (const auto& item : *list) addItem(item, selfId, mainSpeaker, out, index);
  return out;
}

bool samePeers(const PeerList& a, const std::vector<Peer>& peers, const StreamMap& streams) {
  if (a.peers.size() != peers.size() || a.streams != streams) return false;
  for (std::size_t i = 0; i < peers.size(); ++i) {
    const Peer &x = a.peers[i], &y = peers[i];
    if (x.id != y.id || x.name != y.name || x.hasAudio != y.hasAudio || x.hasVideo != y.hasVideo ||
        x.screen != y.screen || x.speaking != y.speaking)
      return false;
  }
  return true;
}

Wanted wantedStreams(const std::map<std::string, int>& wishes, const std::vector<Peer>& peers) {
  Wanted w;
  static const std::string kShare = "#share";
  for (const auto& [key, value] : wishes) {
    (void)value;
    const bool screen = key.size() > kShare.size() && key.compare(key.size() - kShare.size(), kShare.size(), kShare) == 0;
    const std::string id = screen ? key.substr(0, key.size() - kShare.size()) : key;
    const auto peer = std::find_if(peers.begin(), peers.end(), [&](const Peer& p) { return p.id == id; });
    if (peer == peers.end()) continue;
    if (screen) {
      if (peer->screen && !peer->screenKey.empty()) w.screens[peer->screenKey] = id;
    } else if (peer->hasVideo && !peer->cameraKey.empty()) {
      w.cameras.push_back(peer->cameraKey);
    }
  }
  std::sort(w.cameras.begin(), w.cameras.end());
  w.cameras.erase(std::unique(w.cameras.begin(), w.cameras.end()), w.cameras.end());
  if (w.cameras.size() > kMaxPins) w.cameras.resize(kMaxPins);
  return w;
}

std::string pinBody(const std::vector<std::string>& cameras) {
  nlohmann::json streams = nlohmann::json::array();
  for (const auto& k : cameras) streams.push_back(k);
  if (cameras.empty()) streams.push_back("");
  return nlohmann::json{{"hidePinned", false}, {"streams", streams}}.dump(-1, ' ', false,
                                                                           nlohmann::json::error_handler_t::replace);
}

Switchers readSwitchers(const nlohmann::json& message, std::size_t slots) {
  Switchers s;
  if (!message.is_object() || !message.contains("switchers") || !message["switchers"].is_array()) return s;
  s.valid = true;
  const auto& seq = message.contains("seq") ? message["seq"] : nlohmann::json();
  if (seq.is_number_integer()) s.seq = seq.get<std::int64_t>();
  else if (seq.is_number_float()) s.seq = static_cast<std::int64_t>(seq.get<double>());
  const auto& list = message["switchers"];
  s.keys.resize(slots);
  for (std::size_t i = 0; i < slots && i < list.size(); ++i) {
    const auto& e = list[i];
    if (!e.is_object()) continue;
    std::string key = textOf(e, "name");
    if (const auto at = key.find("-alias"); at != std::string::npos) key.resize(at);
    if (!boolOf(e, "video", false)) key.clear();
    s.keys[i] = std::move(key);
  }
  s.mainSpeaker = textOf(message, "mainSpeaker");
  return s;
}

}  // namespace brv::mtslink
