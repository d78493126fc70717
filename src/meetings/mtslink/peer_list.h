// The meeting's participants as the two polled lists give them (camera
// places and screen shares), what the owner's wishes ask of them, and the
// media server's word on which stream each receive slot carries. Plain
// functions over plain records, used by the client on the GUI thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace brv::mtslink {

struct Peer {
  std::string id;
  std::string name;
  bool hasAudio = false;
  bool hasVideo = false;
  bool screen = false;
  bool speaking = false;
  std::string cameraKey;
  std::string screenKey;
};

// Stream key -> (participant id, screen share).
using StreamMap = std::map<std::string, std::pair<std::string, bool>>;

struct PeerList {
  std::vector<Peer> peers;
  StreamMap streams;
};

// The participants of the conferences list followed by the screen-share
// list (either may be anything: only arrays are read), without deleted
// items, items without a user id and our own (`selfId`).
PeerList mergePeers(const nlohmann::json& conferences, const nlohmann::json& screens, const std::string& selfId,
                    const std::string& mainSpeaker);
// Same participants, flags and streams.
bool samePeers(const PeerList& a, const std::vector<Peer>& peers, const StreamMap& streams);

struct Wanted {
  std::map<std::string, std::string> screens;  // screen stream key -> participant id
  std::vector<std::string> cameras;           // sorted, unique, at most kMaxPins
};
inline constexpr std::size_t kMaxPins = 8;
Wanted wantedStreams(const std::map<std::string, int>& wishes, const std::vector<Peer>& peers);
// The pin request's body; an empty list is sent as one empty key.
std::string pinBody(const std::vector<std::string>& cameras);

struct Switchers {
  bool valid = false;
  std::int64_t seq = 0;
  std::vector<std::string> keys;  // one per slot
  std::string mainSpeaker;
};
// A data-channel message naming the stream of each of `slots` slots.
Switchers readSwitchers(const nlohmann::json& message, std::size_t slots);

}  // namespace brv::mtslink
