// The tests' view of the inside of the Teams client.
#pragma once

#include "meetings/teams/teams.h"
#include "meetings/rtc/peer_connection.h"

namespace brv::teams {

struct TeamsProbe {
  Teams& t;
  using Slot = Teams::VideoSlot;
  std::vector<Slot>& slots() { return t.videoSlots_; }
  std::uint32_t& audioSsrc() { return t.audioSsrc_; }
  std::string& state() { return t.state_; }
  std::string& selfId() { return t.selfId_; }
  std::string& callAgentId() { return t.callAgentId_; }
  bool& inLobby() { return t.inLobby_; }
  bool& admitted() { return t.admitted_; }
  Teams::Leg& meeting() { return t.meetingLeg_; }
  int videoControlSeq() const { return t.videoControlSeq_; }
  std::unique_ptr<media::VideoSender>& videoSender() { return t.videoSender_; }
  int& sendKbps() { return t.sendKbps_; }
  int& sendFps() { return t.sendFps_; }
  void fail(const std::string& m) { t.fail(m); }
  // A meeting leg with a peer connection but no channel.
  void meetingPc() { t.meetingLeg_.pc = std::make_shared<rtc::PeerConnection>(); }
  static Slot slot(const std::string& mid, bool share, std::int32_t msid) {
    Slot s;
    s.mid = mid;
    s.share = share;
    s.msid = msid;
    return s;
  }
};

}  // namespace brv::teams
