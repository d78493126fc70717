// The local IPv4 address that bypasses a VPN: when the system's route
// towards a meeting's media server leaves through a tunnel, the address of
// the first physical (Ethernet or Wi-Fi) interface that is up; otherwise
// nothing. Blocks for up to 1.5 s: call it off the GUI thread.
#pragma once

#include <QHostAddress>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace brv::media {

struct NetInterface {
  enum class Kind { Ethernet, Wifi, Virtual, Ppp, Loopback, Other };
  QString name;
  Kind kind = Kind::Other;
  bool up = false;
  bool running = false;
  bool loopback = false;
  bool pointToPoint = false;
  std::vector<QHostAddress> addresses;
};

bool isTunnelInterface(const NetInterface& iface);
// The answer for a route whose source address is `local`.
std::string pickDirectAddress(const QHostAddress& local, const std::vector<NetInterface>& interfaces);
// The system's interfaces in their listed order.
std::vector<NetInterface> systemInterfaces();

// Where the answer's facts come from; empty members use the system.
struct DirectAddressProbe {
  // The source address the system picks towards the host (port 3478), or a
  // null address after 1500 ms.
  std::function<QHostAddress(const QString& host)> route;
  std::function<std::vector<NetInterface>()> interfaces;
};

std::string directAddress(const QString& host, const DirectAddressProbe& probe = {});

}  // namespace brv::media
