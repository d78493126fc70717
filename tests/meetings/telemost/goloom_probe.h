// Reaches into a Goloom session for the tests: messages handed to the
// dispatcher without a server, and the state they leave.
#pragma once

#include <nlohmann/json.hpp>

#include "meetings/telemost/goloom.h"

namespace brv::telemost {

struct GoloomProbe {
  static void receive(Goloom& g, const nlohmann::json& message) {
    g.onMessage(QByteArray::fromStdString(message.dump()));
  }
  static void receiveRaw(Goloom& g, const QByteArray& bytes) { g.onMessage(bytes); }
  // A session that took the server's hello, without a socket.
  static void connected(Goloom& g, const std::string& ownId = "me") {
    g.info_.peerId = ownId;
    g.state_ = QStringLiteral("connected");
  }
  static int slotsKey(const Goloom& g) { return g.slotsKey_; }
  static void setSlotsKey(Goloom& g, int key) { g.slotsKey_ = key; }
  static std::vector<std::pair<int, int>> lastSlots(const Goloom& g) { return g.lastSlots_; }
  static void setTargets(Goloom& g, std::vector<SlotTarget> t) { g.slotTargets_ = std::move(t); }
  static std::string selfScore(const Goloom& g) { return g.selfNetworkScore_; }
};

}  // namespace brv::telemost
