/*
 * Maps a PTZ function name, speed and preset to VISCA bytes and passes them to sendDatagram as a
 * closure that yields the finished datagram. viscaPayload decides whether the name is a command at
 * all, so visca can refuse before anything is queued. One counter is shared by all cameras; the
 * closure advances it when it runs, not when visca is called.
 */
#include "control/ptz/visca.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace brv::ptz {

namespace {

// Returned by reference so that the send closure can advance it and resetViscaSequence can clear
// it. It has no lock: datagrams are built on the GUI thread.
quint32& sequence() {
  static quint32 s = 0;
  return s;
}

// Rounds to nearest with halves away from zero: 0.5 * 23 = 11.5 gives 12.
int speedByte(double value, int scale) { return static_cast<int>(std::lround(value * scale)); }

QByteArray bytes(std::initializer_list<int> list) {
  QByteArray out;
  for (int b : list) out.append(static_cast<char>(b));
  return out;
}

}  // namespace

std::optional<QByteArray> viscaPayload(const std::string& function, double value, int memory) {
  if (!(value >= 0)) value = 0;  // NaN counts as 0 too
  value = std::min(value, 1.0);
  // The + 1 keeps the speeds at 1..24 and 1..20, so speed 0 still sends the lowest step. A value
  // of 0.5 gives vv = 13 and ww = 11.
  const int vv = speedByte(value, 23) + 1;
  const int ww = speedByte(value, 19) + 1;
  const int p = std::clamp(speedByte(value, 7), 0, 7);

  // Pan and tilt: the two direction bytes.
  static const std::map<std::string, std::pair<int, int>> moves = {
      {"PTZMoveUp", {3, 1}},       {"PTZMoveDown", {3, 2}},        {"PTZMoveLeft", {1, 3}},
      {"PTZMoveRight", {2, 3}},    {"PTZMoveUpLeft", {1, 1}},      {"PTZMoveUpRight", {2, 1}},
      {"PTZMoveDownLeft", {1, 2}}, {"PTZMoveDownRight", {2, 2}},   {"PTZMoveStop", {3, 3}}};
  if (auto it = moves.find(function); it != moves.end())
    return bytes({0x81, 0x01, 0x06, 0x01, vv, ww, it->second.first, it->second.second, 0xFF});

  if (function == "PTZHome") return bytes({0x81, 0x01, 0x06, 0x04, 0xFF});
  // p stays within 0..7 and so changes only the low digit: 0.5 gives p = 4 and the byte 0x24.
  if (function == "PTZZoomIn") return bytes({0x81, 0x01, 0x04, 0x07, 0x20 + p, 0xFF});
  if (function == "PTZZoomOut") return bytes({0x81, 0x01, 0x04, 0x07, 0x30 + p, 0xFF});
  if (function == "PTZZoomStop") return bytes({0x81, 0x01, 0x04, 0x07, 0x00, 0xFF});
  if (function == "PTZFocusFar") return bytes({0x81, 0x01, 0x04, 0x08, 0x20 + p, 0xFF});
  if (function == "PTZFocusNear") return bytes({0x81, 0x01, 0x04, 0x08, 0x30 + p, 0xFF});
  if (function == "PTZFocusStop") return bytes({0x81, 0x01, 0x04, 0x08, 0x00, 0xFF});
  if (function == "PTZFocusAuto") return bytes({0x81, 0x01, 0x04, 0x38, 0x02, 0xFF});
  if (function == "PTZFocusManual") return bytes({0x81, 0x01, 0x04, 0x38, 0x03, 0xFF});
  if (function == "PTZTallyOn") return bytes({0x81, 0x01, 0x7E, 0x01, 0x0A, 0x00, 0x02, 0xFF});
  if (function == "PTZTallyOff") return bytes({0x81, 0x01, 0x7E, 0x01, 0x0A, 0x00, 0x03, 0xFF});
  // A negative preset falls through to nullopt like an unknown name. The mask keeps the byte below
  // 0x80, so preset 130 is sent as 2.
  if (memory >= 0) {
    if (function == "PTZMemoryRecall") return bytes({0x81, 0x01, 0x04, 0x3F, 0x02, memory & 0x7F, 0xFF});
    if (function == "PTZMemorySet") return bytes({0x81, 0x01, 0x04, 0x3F, 0x01, memory & 0x7F, 0xFF});
  }
  return std::nullopt;
}

// Puts eight header bytes before the payload. A 9-byte payload with sequence 258 starts 01 00 00
// 09 00 00 01 02.
QByteArray viscaOverIp(const QByteArray& payload, quint32 seq) {
  const int n = static_cast<int>(payload.size());
  QByteArray out = bytes({0x01, 0x00, (n >> 8) & 0xFF, n & 0xFF, static_cast<int>(seq >> 24),
                          static_cast<int>((seq >> 16) & 0xFF), static_cast<int>((seq >> 8) & 0xFF),
                          static_cast<int>(seq & 0xFF)});
  return out + payload;
}

bool visca(const std::string& host, int port, bool overIp, const std::string& function,
           double value, int memory, SendDone done) {
  std::optional<QByteArray> payload = viscaPayload(function, value, memory);
  if (!payload) return false;
  // The payload is copied because the closure may run after visca has returned, once a lookup
  // ends. A plain datagram leaves the counter alone.
  BuildDatagram build = [payload = *payload, overIp] {
    return overIp ? viscaOverIp(payload, ++sequence()) : payload;
  };
  sendDatagram(host, static_cast<quint16>(port & 0xFFFF), std::move(build), std::move(done));
  return true;
}

void resetViscaSequence() { sequence() = 0; }

}  // namespace brv::ptz
